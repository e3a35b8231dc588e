// corvane-cli render: the preview body drawn headless into a PNG.
#include "cli_fixture.h"

#include "operators/texture/image_files.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct RenderCli : CliProject {
    void SetUp() override {
        CliProject::SetUp();
        put(0x10008, 0, 0, "lamp");
        put(0x10001, 0, 1, "scene");
        const uint8_t colour[4] = {0x10, 0x80, 0xF0, 0xFF};
        std::memcpy(put(0x20201, 8, 0, "flat")->values, colour, 4);  // the Color row
        put(0x30301, 12, 0, "grid");
        put(0x50502, 16, 0, "pass");
        save();
    }
    static int cli(const std::string& args, std::string& out) { return run_cli("render " + args, out); }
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
    // The 256 x 256 texture at the client's corner; the rest keeps the frame's clear.
    ASSERT_EQ(cli(dir + "p.opg flat --size 300x280 -o " + dir + "t.png", out), 0) << out;
    EXPECT_EQ(pixel(dir + "t.png", 128, 128, 300, 280), 0xFFF08010u);
    EXPECT_EQ(pixel(dir + "t.png", 290, 10, 300, 280), 0xFF000000u);
    EXPECT_EQ(pixel(dir + "t.png", 10, 270, 300, 280), 0xFF000000u);
    const char* cases[] = {"p.opg pass -o x.png", "p.opg scene", "p.opg nobody -o x.png",
                           "p.opg scene --frames 0 -o x.png", "p.opg scene --camera 1,2 -o x.png"};
    for (const char* c : cases) {
        EXPECT_EQ(cli(dir + c, out), 1) << c;
        EXPECT_EQ(out.rfind("corvane-cli: ", 0), 0u) << c << ": " << out;
    }
}

// A surface drawn with alpha 0 leaves 0 in the framebuffer's alpha; the picture is
// opaque all the same, its colours those of the framebuffer.
TEST_F(RenderCli, FramesAreOpaqueWhateverAlphaTheSurfacesLeave) {
    document().reset();
    page = add_page();
    auto set_byte = [](Operator& op, const char* label, uint8_t v) {
        for (const ParamDescriptor* r = op.descriptors; r->type != PT_END; ++r)
            if (r->label && std::strcmp(r->label, label) == 0 && r->edit_offset >= 0 && r->type != PT_CHOICE) {
                op.values[r->edit_offset] = v;
                return;
            }
        ADD_FAILURE() << label;
    };
    put(0x30301, 0, 0, "");  // Plane
    put(0x10005, 0, 1, "");  // Model
    Operator* pass = put(0x50502, 4, 0, "");
    set_byte(*pass, "vs_col0", 1);  // the diffuse colour is the constant Color 0 ...
    const uint16_t red_clear[4] = {0x0400, 0, 0, 0};  // ... red with alpha 0 (x, y, z, w = 1, 0, 0, 0)
    for (const ParamDescriptor* r = pass->descriptors; r->type != PT_END; ++r)
        if (r->type == PT_FLOAT && std::strcmp(r->label, "Color 0") == 0) {
            std::memcpy(pass->values + r->edit_offset, red_clear, sizeof red_clear);
            break;
        }
    put(0x50501, 4, 1, "");            // Material
    put(0x10006, 0, 2, "link", 8);     // MatLink
    save();
    std::string out;
    ASSERT_EQ(cli(dir + "p.opg link --size 128x96 -o " + dir + "o.png", out), 0) << out;
    std::vector<uint32_t> pixels;
    int w = 0, h = 0;
    ASSERT_TRUE(read_texture_png(dir + "o.png", pixels, w, h));
    for (uint32_t p : pixels) ASSERT_EQ(p >> 24, 0xFFu) << std::hex << p;
    EXPECT_EQ(pixel(dir + "o.png", 69, 43, 128, 96), 0xFFFF0000u);  // the plane, red
    EXPECT_EQ(pixel(dir + "o.png", 2, 2, 128, 96), 0xFF000064u);    // the preview's clear
}

TEST_F(RenderCli, FramesShowAProgressBarOnlyOnATerminal) {
    const std::string args = dir + "p.opg grid --size 32x32 --frames 3 -o " + dir + "b.png";
    std::string out;
    ASSERT_EQ(cli(args, out), 0) << out;
    EXPECT_EQ(out, "");  // stderr is a pipe: nothing but the pictures
    // script(1) runs the command with a terminal as stderr.
    if (std::system("command -v script >/dev/null") != 0) GTEST_SKIP() << "script(1) is not installed";
    const std::string cmd =
        "script -qec '" + std::string(CORVANE_BINARY_DIR) + "/corvane-cli render " + args + "' /dev/null 2>&1";
    std::string tty;
    if (std::FILE* p = popen(cmd.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) tty.append(buf, n);
        EXPECT_EQ(pclose(p), 0) << tty;
    }
    EXPECT_NE(tty.find("rendering [" + std::string(40, '#') + "] 100%"), std::string::npos) << tty;
    EXPECT_NE(tty.find(" 33%"), std::string::npos) << tty;
}

}  // namespace
