// A fresh document per test, with helpers to place operators on pages.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "document/animation.h"
#include "operators/registry.h"
#include "document/page.h"
#include "document/text_compile.h"
#include "support/put_operator.h"

class DocFixture : public ::testing::Test {
protected:
    // Without the script compilers: these tests see text rows as the document keeps them.
    void SetUp() override { reset_text_compilers(); }

    OperatorPage& page(int i = 0) {
        while (static_cast<int>(document().pages.size()) <= i) add_page();
        return *document().pages[i];
    }

    Operator* put(OperatorPage& p, int32_t id, int x, int y, int width = 4, const char* name = "") {
        return put_operator(p, id, x, y, width, name);
    }
};

// Edit-area helpers by row label (first row with that label and storage).
const ParamDescriptor* find_row(const Operator& op, const char* label);
void set_edit_byte(Operator& op, const char* label, int component, uint8_t v);
void set_edit_float(Operator& op, const char* label, int component, float v);
