// A fresh document and export state per test, with helpers to place operators, set their
// texts and read files back.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/animation.h"
#include "document/linking.h"
#include "operators/registry.h"
#include "document/page.h"
#include "document/text_compile.h"
#include "document/text_doc.h"
#include "script/compiler.h"
#include "script/convert.h"
#include "script/script_to_c.h"
#include "support/put_operator.h"

// Each test gets its own temporary folder in dir for exported files; TearDown removes it with
// everything inside, so files written by one test never reach the next.
class ExportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, which is why the template is a writable
        // char array and not a string literal; a null result stops the test before dir is set.
        char folder[] = "/tmp/corvane-export-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Adds pages until index i exists, so a test can place an operator on page 1 without first
    // asking for page 0.
    OperatorPage& page(int i = 0) {
        while (static_cast<int>(document().pages.size()) <= i) add_page();
        return *document().pages[i];
    }

    Operator* put(int32_t id, int x, int y, int width = 4, const char* name = "", int page_index = 0) {
        return put_operator(page(page_index), id, x, y, width, name);
    }

    // Sets the text of the row labelled `label` and compiles it.
    static void set_text(Operator& op, const char* label, std::vector<std::string> lines) {
        // The descriptor list ends at PT_END; a null descriptor pointer skips the loop and goes
        // straight to the failure below.
        for (const ParamDescriptor* r = op.descriptors; r && r->type != PT_END; ++r) {
            if (r->type != PT_TEXT || std::string(r->label) != label) continue;
            row_text(op, *r)->lines = std::move(lines);
            compile_text_row(op, *r);
            return;
        }
        ADD_FAILURE() << "no text row " << label;
    }

    // Writes one raw byte at offset, then calls sync_parameters so the operator's parameters
    // follow the changed value before a walk reads them.
    static void set_edit_byte(Operator& op, int offset, uint8_t v) {
        op.values[offset] = v;
        sync_parameters(op);
    }

    // A missing file opens as a failed stream and reads as an empty vector, so read_text gives an
    // empty string for it.
    std::vector<uint8_t> read_file(const std::string& name) const {
        std::ifstream in(dir + "/" + name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    std::string read_text(const std::string& name) const {
        const std::vector<uint8_t> bytes = read_file(name);
        return {bytes.begin(), bytes.end()};
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(dir + "/" + name); }

    std::string dir;
};
