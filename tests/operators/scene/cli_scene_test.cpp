// corvane-cli scene on a project written by the document code.
#include "cli_fixture.h"

namespace {

// Lamp, eye and box sit at x 0, 4 and 8, so "all", 12 wide, sits over the three of them; grid and
// lonely lie outside its span.
struct SceneCli : CliProject {
    void SetUp() override {
        CliProject::SetUp();
        put(0x10008, 0, 0, "lamp");
        put(0x10007, 4, 0, "eye");
        put(0x10003, 8, 0, "box");
        put(0x10001, 0, 1, "all", 12);
        put(0x30301, 16, 0, "grid");
        put(0x10002, 20, 0, "lonely");  // nothing above it: invalid
        save();
    }
    static int cli(const std::string& args, std::string& out) { return run_cli("scene " + args, out); }
};

TEST_F(SceneCli, PrintsTheGatheredRecords) {
    std::string out;
    // With 800x600 the aspect is 4:3, which gives the 1.33333337 checked in the camera's
    // projection below.
    ASSERT_EQ(cli(dir + "p.opg all --size 800x600", out), 0) << out;
    const std::string identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    EXPECT_NE(out.find("item 0 object - material - matrix " + identity + " snapshot 0 0 0 0\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("light 0 id 0 intensity 1 color 255 255 255 255 position 0 0 0\n"), std::string::npos)
        << out;
    // Camera: 90 degrees on 4:3, far plane at infinity.
    EXPECT_NE(out.find("camera 0 op 0:1 matrix " + identity + " view " + identity +
                       " projection 1 0 0 0 0 1.33333337 0 0 0 0 0.999899983 1 0 0 -0.00999899954 0\n"),
              std::string::npos) << out;
    // The closing counts: the one item, light and camera gathered above.
    EXPECT_NE(out.find("items 1 lights 1 cameras 1\n"), std::string::npos) << out;
}

TEST_F(SceneCli, RefusesBadInput) {
    // 4294967360 is 2^32 + 64, so a width cut to 32 bits would turn into 64 and be accepted.
    const char* cases[] = {
        "missing.opg all", "p.opg nobody", "p.opg grid", "p.opg lonely", "p.opg all --size 0x5",
        "p.opg all --size 4294967360x64", "p.opg all --size 64x-64", "p.opg all --time", "p.opg all --bogus 1", "p.opg",
    };
    for (const char* c : cases) {
        std::string out;
        // Only "missing.opg" starts with 'm'. It stays relative, so no such file exists, and every
        // other case is placed in the scratch folder.
        const std::string args = c[0] == 'm' ? std::string(c) : dir + c;
        EXPECT_EQ(cli(args, out), 1) << c;
        // rfind from position 0 returns 0 only when the output starts with the prefix.
        EXPECT_EQ(out.rfind("corvane-cli: ", 0), 0u) << c << ": " << out;
    }
}

}  // namespace
