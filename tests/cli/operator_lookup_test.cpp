// Every command that takes FILE OP finds OP by one rule, the export's: a ':' name borne on
// two pages is the last page's, with a warning saying so; a plain name must be unique.
#include <gtest/gtest.h>

#include <string>

#include "document/page.h"
#include "document/project_file.h"
#include "support/disk_full.h"
#include "support/put_operator.h"
#include "support/run_cli.h"

namespace {

// Page 0 holds, under every name, a Blur with no input: invalid, and of the wrong kind for
// all but texture. Page 1 holds what each command can use under the same name.
struct OperatorLookup : ::testing::Test {
    ScratchDir folder;
    std::string project = folder.file("p.opg");

    void SetUp() override {
        document().reset();
        OperatorPage* first = add_page();
        OperatorPage* second = add_page();
        const std::pair<const char*, int32_t> usable[] = {
            {":tex", 0x20201}, {":mesh", 0x30301}, {":scene", 0x10008}, {":pic", 0x20201}, {"twin", 0x20201}};
        int x = 0;
        for (const auto& [name, type] : usable) {
            put_operator(*first, 0x20209, x, 0, 4, name);
            put_operator(*second, type, x, 0, 4, name);
            x += 8;
        }
        std::string error;
        ASSERT_TRUE(project_save(project, error)) << error;
        document().reset();
    }
};

// The options after OP, with OUT standing for a file in the scratch folder.
std::string with_out(const std::string& options, const std::string& out) {
    const size_t at = options.find("OUT");
    return at == std::string::npos ? options : options.substr(0, at) + "'" + out + "'" + options.substr(at + 3);
}

TEST_F(OperatorLookup, EveryCommandTakesTheLastPagesColonNameAndRefusesATwinPlainName) {
    struct Case {
        const char* command;
        const char* name;
        const char* options;  // after OP
        const char* at;       // where the operator used stands
    };
    const Case cases[] = {
        {"texture", ":tex", " -o OUT", "0,0"},
        {"mesh", ":mesh", "", "8,0"},
        {"scene", ":scene", "", "16,0"},
        {"render", ":pic", " --size 64x64 -o OUT", "24,0"},
    };
    for (const Case& c : cases) {
        const std::string head = std::string(c.command) + " '" + project + "' ";
        const std::string options = with_out(c.options, folder.file("out.png"));
        std::string text;
        EXPECT_EQ(run_cli(head + c.name + options, text), 0) << c.command << "\n" << text;
        const std::string warning = "corvane-cli: warning: '" + project + "': 2 operators are named '" + c.name +
                                    "'; the one on page 1 \"unnamed\" at " + c.at + " is used\n";
        EXPECT_NE(text.find(warning), std::string::npos) << c.command << "\n" << text;

        EXPECT_EQ(run_cli(head + "twin" + options, text), 1) << c.command;
        EXPECT_EQ(text, "corvane-cli: operator name 'twin' is ambiguous (2 operators)\n") << c.command;
    }
}

}  // namespace
