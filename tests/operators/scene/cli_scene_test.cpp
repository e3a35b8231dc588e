// corvane-cli scene on a project written by the document code.
#include "operators/registry.h"
#include "document/page.h"
#include "document/project_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace {

struct SceneCli : ::testing::Test {
    std::string dir;

    void SetUp() override {
        char pattern[] = "/tmp/scene_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = std::string(pattern) + "/";
        document().reset();
        OperatorPage* page = add_page();
        put(*page, 0x10008, 0, 0, "lamp");
        put(*page, 0x10007, 4, 0, "eye");
        put(*page, 0x10003, 8, 0, "box");
        put(*page, 0x10001, 0, 1, "all", 12);
        put(*page, 0x30301, 16, 0, "grid");
        put(*page, 0x10002, 20, 0, "lonely");  // nothing above it: invalid
        ASSERT_TRUE(project_save(dir + "p.opg"));
        document().reset();
    }
    void TearDown() override {
        document().reset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    static void put(OperatorPage& page, int32_t type, int x, int y, const char* name, int width = 4) {
        Operator* op = page.add(std::unique_ptr<Operator>(create_operator(type)));
        op->x = x;
        op->y = y;
        op->width = width;
        op->set_name(name);
    }

    int cli(const std::string& args, std::string& out) {
        const std::string cmd = std::string(CORVANE_BINARY_DIR) + "/corvane-cli scene " + args + " 2>&1";
        std::FILE* pipe = popen(cmd.c_str(), "r");
        if (!pipe) return -1;
        out.clear();
        char buf[4096];
        while (std::fgets(buf, sizeof buf, pipe)) out += buf;
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(SceneCli, PrintsTheGatheredRecords) {
    std::string out;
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
    EXPECT_NE(out.find("items 1 lights 1 cameras 1\n"), std::string::npos) << out;
}

TEST_F(SceneCli, RefusesBadInput) {
    const char* cases[] = {
        "missing.opg all", "p.opg nobody", "p.opg grid", "p.opg lonely", "p.opg all --size 0x5",
        "p.opg all --time", "p.opg all --bogus 1", "p.opg",
    };
    for (const char* c : cases) {
        std::string out;
        const std::string args = c[0] == 'm' ? std::string(c) : dir + c;
        EXPECT_EQ(cli(args, out), 1) << c;
        EXPECT_EQ(out.rfind("corvane-cli: ", 0), 0u) << c << ": " << out;
    }
}

}  // namespace
