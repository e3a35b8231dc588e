// corvane-cli render: the preview body drawn headless into a PNG.
#include "document/page.h"
#include "document/project_file.h"
#include "operators/registry.h"
#include "operators/texture/image_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

struct RenderCli : ::testing::Test {
    std::string dir;

    void SetUp() override {
        char pattern[] = "/tmp/render_cli_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = std::string(pattern) + "/";
        document().reset();
        OperatorPage* page = add_page();
        put(*page, 0x10008, 0, 0, "lamp");
        put(*page, 0x10001, 0, 1, "scene");
        put(*page, 0x20201, 8, 0, "flat");
        put(*page, 0x30301, 12, 0, "grid");
        put(*page, 0x50502, 16, 0, "pass");
        ASSERT_TRUE(project_save(dir + "p.opg"));
        document().reset();
    }
    void TearDown() override {
        document().reset();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    static void put(OperatorPage& page, int32_t type, int x, int y, const char* name) {
        Operator* op = page.add(std::unique_ptr<Operator>(create_operator(type)));
        op->x = x;
        op->y = y;
        op->set_name(name);
    }

    int cli(const std::string& args, std::string& out) {
        const std::string cmd = std::string(CORVANE_BINARY_DIR) + "/corvane-cli render " + args + " 2>&1";
        std::FILE* pipe = popen(cmd.c_str(), "r");
        if (!pipe) return -1;
        out.clear();
        char buf[4096];
        while (std::fgets(buf, sizeof buf, pipe)) out += buf;
        const int status = pclose(pipe);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    uint32_t pixel(const std::string& png, int x, int y, int expect_w, int expect_h) {
        std::vector<uint32_t> pixels;
        int w = 0, h = 0;
        EXPECT_TRUE(read_texture_png(png, pixels, w, h)) << png;
        EXPECT_EQ(w, expect_w);
        EXPECT_EQ(h, expect_h);
        return pixels.empty() ? 0 : pixels[size_t(y) * size_t(w) + size_t(x)];
    }
};

TEST_F(RenderCli, ScenePreviewClearsToThePreviewBlueAndDrawsTheLightMarker) {
    std::string out;
    ASSERT_EQ(cli(dir + "p.opg scene --size 64x48 -o " + dir + "s.png", out), 0) << out;
    EXPECT_EQ(pixel(dir + "s.png", 2, 2, 64, 48), 0xFF000064u);
    // The light marker at the origin, seen from (0, 0, -5): a cross through the centre.
    EXPECT_EQ(pixel(dir + "s.png", 32 + 3, 24, 64, 48), 0xFFFFC800u);
}

TEST_F(RenderCli, FramesAreNumberedAndBadInputIsRefused) {
    std::string out;
    ASSERT_EQ(cli(dir + "p.opg grid --size 32x32 --frames 2 -o " + dir + "m.png", out), 0) << out;
    EXPECT_EQ(pixel(dir + "m0.png", 0, 0, 32, 32), 0xFF000064u);  // the mesh preview's clear
    EXPECT_EQ(pixel(dir + "m1.png", 0, 0, 32, 32), 0xFF000064u);
    ASSERT_EQ(cli(dir + "p.opg flat --size 300x280 -o " + dir + "t.png", out), 0) << out;
    const char* cases[] = {"p.opg pass -o x.png", "p.opg scene", "p.opg nobody -o x.png",
                           "p.opg scene --frames 0 -o x.png", "p.opg scene --camera 1,2 -o x.png"};
    for (const char* c : cases) {
        EXPECT_EQ(cli(dir + c, out), 1) << c;
        EXPECT_EQ(out.rfind("corvane-cli: ", 0), 0u) << c << ": " << out;
    }
}

}  // namespace
