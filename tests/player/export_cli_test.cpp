// corvane-cli export and project info on a saved demo: the export folder is made when it
// is missing (and removed again when the export is refused), and a ':' name that two
// operators bear is reported with the one that is used.
#include "player_fixture.h"

#include <filesystem>

#include "document/project_file.h"
#include "support/run_cli.h"

namespace {

using ExportCli = PlayerFixture;

TEST_F(ExportCli, MakesItsFolderAndNamesTheOperatorAGlobalNameReaches) {
    build_small_demo();
    put("Flat", 24, 0);
    put("VidTex", 24, 1, 4, ":loader");  // a second ":loader", the one used (listed last)
    std::string error;
    ASSERT_TRUE(project_save(dir + "/work.opg", error)) << error;
    const std::string warning = "corvane-cli: warning: '" + dir +
                                "/work.opg': 2 operators are named ':loader'; the one on page 0 \"unnamed\" at 24,1 is used\n";

    std::string out;
    ASSERT_EQ(run_cli("export " + dir + "/work.opg --dir " + dir + "/new/folder", out), 0) << out;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/new/folder/test.exp"));
    EXPECT_EQ(out.rfind(warning, 0), 0u) << out;
    ASSERT_EQ(run_cli("project info " + dir + "/work.opg", out), 0) << out;
    EXPECT_EQ(out.rfind(warning, 0), 0u) << out;

    // Refused (no ":root"): nothing written, and no folder left behind.
    document().reset();
    put("Flat", 0, 0);
    put("VidTex", 0, 1, 4, ":loader");
    ASSERT_TRUE(project_save(dir + "/half.opg", error)) << error;
    EXPECT_EQ(run_cli("export " + dir + "/half.opg --dir " + dir + "/other", out), 1) << out;
    EXPECT_NE(out.find("export refused, nothing written"), std::string::npos) << out;
    EXPECT_FALSE(std::filesystem::exists(dir + "/other"));
    // A file where the folder should be.
    EXPECT_EQ(run_cli("export " + dir + "/work.opg --dir " + dir + "/work.opg/x", out), 1) << out;
    EXPECT_NE(out.find("cannot make the folder"), std::string::npos) << out;
}

}  // namespace
