// corvane-cli texture on a project written for the test.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "document/linking.h"
#include "operators/registry.h"
#include "document/page.h"
#include "document/project_file.h"
#include "operators/texture/image_files.h"

#include "../../support/disk_full.h"
#include "support/put_operator.h"

namespace {

// Fixture that writes a two-page project to p.opg in a scratch folder and then runs the
// command-line tool on it as a separate process.
struct CliTexture : ::testing::Test {
    // folder must stay declared before dir, because members are initialised in declaration order
    // and dir copies folder.path.
    ScratchDir folder;
    std::string dir = folder.path;
    void SetUp() override {
        // Starting from an empty document keeps pages left by an earlier test out of the saved
        // project.
        document().reset();
        OperatorPage* p1 = add_page();
        OperatorPage* p2 = add_page();
        // Each Blur in row 1 takes its input from the operator in row 0 of the same column. That
        // is why "lonely", at column 20 with nothing above it, is invalid.
        place(*p1, 513, 0, 0, "flat");        // Flat
        place(*p1, 521, 0, 1, ":blurred");    // Blur of the Flat
        place(*p1, 769, 10, 0, "plane");      // a mesh
        place(*p1, 521, 20, 1, "lonely");     // Blur without input: invalid
        place(*p2, 518, 0, 0, "flat");        // a second "flat"
        place(*p2, 518, 10, 0, "clouds");
        place(*p2, 521, 10, 1, ":blurred");   // ':' names: the last page's, as Export finds them
        relink_document();
        std::string error;
        ASSERT_TRUE(project_save(dir + "/p.opg", error)) << error;
        // Emptying the in-memory document after saving means the tool can only see what p.opg
        // holds.
        document().reset();
    }
    static void place(OperatorPage& p, int id, int x, int y, const char* name) { put_operator(p, id, x, y, 4, name); }
    // Stdout and stderr both go to out.txt, and each run overwrites it. The result is the exit
    // code, or -1 when the process did not exit normally, for example when a signal killed it.
    int run(const std::string& args) {
        const std::string cmd = std::string(CORVANE_BINARY_DIR) + "/corvane-cli texture " + args +
                                " > " + dir + "/out.txt 2>&1";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::string output() {
        std::ifstream f(dir + "/out.txt");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
};

TEST_F(CliTexture, WritesPngAndTga) {
    // A non-square size with power-of-two sides is accepted.
    ASSERT_EQ(run(dir + "/p.opg clouds --size 128x64 -o " + dir + "/c.png"), 0) << output();
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    ASSERT_TRUE(read_texture_png(dir + "/c.png", px, w, h));
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 64);
    // With no --size the file holds 256 x 256 pixels, so that is the size used by default.
    ASSERT_EQ(run(dir + "/p.opg :blurred -o " + dir + "/b.tga"), 0) << output();
    // The TGA file is read as an 18-byte header followed by 4 bytes per pixel.
    std::ifstream tga(dir + "/b.tga", std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(tga), {}};
    ASSERT_EQ(bytes.size(), 18u + 256 * 256 * 4);  // the Blur of the Clouds on the second page
    EXPECT_EQ(bytes[2], 2);
    // The width is stored little-endian in header bytes 12 and 13.
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 256);
    EXPECT_EQ(bytes[16], 32);
    EXPECT_EQ(bytes[17], 0x28);
    // "clouds" written with a leading '.' must still resolve to an operator.
    ASSERT_EQ(run(dir + "/p.opg .clouds -o " + dir + "/c2.tga"), 0) << output();  // leading '.'
}

TEST_F(CliTexture, ErrorsExitWithOneAndAMessage) {
    struct Case { std::string args, message; };
    // "flat" is ambiguous because both pages hold an operator with that name. 2048 is a power of
    // two yet is rejected, so sides have an upper limit. 4294967360 would read as 64 if it were
    // cut to 32 bits, so it checks that an overflowing side is rejected and not wrapped. "+128"
    // checks that a sign is refused.
    const Case cases[] = {
        {dir + "/p.opg nothing -o " + dir + "/x.png", "no operator named"},
        {dir + "/p.opg flat -o " + dir + "/x.png", "ambiguous"},
        {dir + "/p.opg plane -o " + dir + "/x.png", "not a texture operator"},
        {dir + "/p.opg lonely -o " + dir + "/x.png", "Invalid linking"},
        {dir + "/p.opg clouds --size 100x64 -o " + dir + "/x.png", "--size needs WxH, sides powers of two"},
        {dir + "/p.opg clouds --size 2048x64 -o " + dir + "/x.png", "--size needs WxH, sides powers of two"},
        {dir + "/p.opg clouds --size 4294967360x64 -o " + dir + "/x.png", "--size needs WxH, sides powers of two"},
        {dir + "/p.opg clouds --size +128x64 -o " + dir + "/x.png", "--size needs WxH, sides powers of two"},
        {dir + "/p.opg clouds -o " + dir + "/x.bmp", "must end in"},
        {dir + "/missing.opg clouds -o " + dir + "/x.png", "cannot open project file"},
        {dir + "/p.opg clouds", "usage"},
    };
    // Every failure must exit with 1, carry the "corvane-cli: " prefix and contain its own
    // message.
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.args), 1) << c.args;
        const std::string out = output();
        EXPECT_NE(out.find("corvane-cli: "), std::string::npos) << out;
        EXPECT_NE(out.find(c.message), std::string::npos) << c.args << " -> " << out;
    }
}

}  // namespace
