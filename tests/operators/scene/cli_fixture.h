// A project for the corvane-cli tests, written by the document code into a fresh scratch
// folder: put operators on the page, then save() writes dir + "p.opg".
#pragma once
#include "document/page.h"
#include "document/project_file.h"
#include "operators/registry.h"
#include "support/disk_full.h"
#include "support/run_cli.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include "support/put_operator.h"

struct CliProject : ::testing::Test {
    ScratchDir folder;
    std::string dir = folder.path + "/";
    OperatorPage* page = nullptr;

    void SetUp() override { page = add_page(); }

    Operator* put(int32_t type, int x, int y, const char* name, int width = 4) {
        return put_operator(*page, type, x, y, width, name);
    }
    // The command loads the file itself: the document is emptied after writing.
    void save() {
        std::string error;
        ASSERT_TRUE(project_save(dir + "p.opg", error)) << error;
        document().reset();
    }
};
