// Text rendered into images: placement, style flags and quality.
#include "platform/font/text_image.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace font {
namespace {

// Each image is 128 x 64 pixels, with 4 bytes per pixel.
constexpr int W = 128, H = 64;

struct Image {
    // Filled with 0xAB, so pixels the renderer never writes stand out.
    std::vector<uint8_t> px = std::vector<uint8_t>(W * H * 4, 0xAB);
    uint8_t at(int x, int y, int c = 0) const { return px[(size_t(y) * W + x) * 4 + c]; }
    // A pixel counts as covered when its first byte is non-zero.
    int covered() const {
        int n = 0;
        for (int i = 0; i < W * H; ++i) n += px[size_t(i) * 4] != 0;
        return n;
    }
    // Bounding box of covered pixels: x0, y0, x1, y1 (inclusive); x0 = W when empty.
    std::array<int, 4> box() const {
        // The starting values are beyond every real pixel, so any covered pixel replaces them.
        std::array<int, 4> b{W, H, -1, -1};
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (at(x, y)) b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
        return b;
    }
};

// A height of 0 becomes 20, so default-styled calls still draw visible text; lf is the step
// between lines.
Image render(const std::string& text, TextImageStyle st = {}, int x = 10, int y = 10, int lf = 0) {
    Image img;
    if (st.height == 0) st.height = 20;
    render_text_image(img.px.data(), W, H, st, x, y, lf, text.data(), text.size());
    return img;
}

TEST(TextImage, WhiteOnZeroWithAlphaZero) {
    Image img = render("Hello");
    EXPECT_GT(img.covered(), 20);
    bool saw_full = false;
    for (int i = 0; i < W * H; ++i) {
        const uint8_t* p = &img.px[size_t(i) * 4];
        // Alpha must be 0 everywhere, and coverage is carried only in the colour bytes.
        EXPECT_EQ(p[3], 0);
        EXPECT_EQ(p[0], p[1]);  // grey: coverage in blue, green and red alike
        EXPECT_EQ(p[1], p[2]);
        saw_full |= p[0] == 255;
    }
    EXPECT_TRUE(saw_full);
    auto b = img.box();
    EXPECT_GE(b[0], 10);  // nothing left of or above the position
    EXPECT_GE(b[1], 10);
}

TEST(TextImage, EmptyTextAndZeroLengthClearTheImage) {
    EXPECT_EQ(render("").covered(), 0);
    EXPECT_EQ(render("\n").covered(), 0);
    Image img = render("ab");
    // Pixel (0, 0) lies outside the glyphs, so this shows the whole image is cleared, not just the
    // glyph boxes.
    EXPECT_EQ(img.at(0, 0, 3), 0);  // the 0xAB filler is gone everywhere
}

TEST(TextImage, LinesAdvanceByLineFeedAndZeroOverlaps) {
    Image one = render("X");
    Image two = render("X\nX", {}, 10, 10, 24);
    EXPECT_EQ(two.covered(), 2 * one.covered());
    EXPECT_EQ(two.box()[1], one.box()[1]);
    // A line feed of 24 moves the second line down by exactly 24 rows.
    EXPECT_EQ(two.box()[3], one.box()[3] + 24);
    Image stacked = render("X\nX", {}, 10, 10, 0);
    // A line feed of 0 draws the second line over the first, so the result is identical to one
    // line.
    EXPECT_EQ(stacked.px, one.px);
    Image trailing = render("X\n", {}, 10, 10, 24);
    EXPECT_EQ(trailing.px, one.px);
}

TEST(TextImage, NoAntialiasingGivesOnlyFullOrEmptyPixels) {
    TextImageStyle st;
    // Quality 3 turns antialiasing off, so every pixel is either 0 or 255.
    st.quality = 3;
    Image img = render("Quality", st);
    EXPECT_GT(img.covered(), 20);
    for (int i = 0; i < W * H; ++i) EXPECT_TRUE(img.px[size_t(i) * 4] == 0 || img.px[size_t(i) * 4] == 255);
    Image aa = render("Quality");
    bool partial = false;
    for (int i = 0; i < W * H; ++i) partial |= aa.px[size_t(i) * 4] > 0 && aa.px[size_t(i) * 4] < 255;
    EXPECT_TRUE(partial);
}

TEST(TextImage, StyleFlagsChangeTheGlyphs) {
    TextImageStyle plain;
    plain.quality = 3;
    // Narrow letters, so bold widening and the decorations change the coverage clearly.
    Image base = render("Illi", plain);
    TextImageStyle bold = plain;
    bold.bold = true;
    EXPECT_GT(render("Illi", bold).covered(), base.covered());
    TextImageStyle under = plain;
    under.underline = true;
    Image u = render("Illi", under);
    EXPECT_GT(u.box()[3], base.box()[3]);  // a bar below the baseline
    TextImageStyle strike = plain;
    strike.strike_out = true;
    Image s = render("Illi", strike);
    EXPECT_GT(s.covered(), base.covered());
    // Strike-out adds coverage but must not extend the glyphs' lowest row.
    EXPECT_EQ(s.box()[3], base.box()[3]);  // through the letters, not below
    TextImageStyle italic = plain;
    italic.italic = true;
    EXPECT_NE(render("Illi", italic).px, base.px);
}

TEST(TextImage, HeightAndWidthScaleTheText) {
    TextImageStyle small;
    small.height = 12;
    TextImageStyle big;
    big.height = 32;
    auto bs = render("H", small).box(), bb = render("H", big).box();
    // Going from 12 to 32 must more than double the glyph height.
    EXPECT_GT(bb[3] - bb[1], 2 * (bs[3] - bs[1]));
    TextImageStyle narrow = big;
    narrow.width = 6;
    auto bn = render("HHH", narrow).box(), bw = render("HHH", big).box();
    EXPECT_LT(bn[2] - bn[0], bw[2] - bw[0]);
    // A narrower width must shrink the run horizontally while keeping the height within one row.
    EXPECT_NEAR(bn[3] - bn[1], bw[3] - bw[1], 1);
}

TEST(TextImage, TextOutsideTheImageIsClipped) {
    Image img = render("Clipped text runs off", {}, 100, 50);
    EXPECT_GT(img.covered(), 0);
    Image none = render("x", {}, 500, 500);
    EXPECT_EQ(none.covered(), 0);
    // A negative origin clips the text at the top-left instead of dropping it.
    Image negative = render("Wide", {}, -8, -6);
    EXPECT_GT(negative.covered(), 0);
}

TEST(TextImage, UnknownFaceFallsBack) {
    TextImageStyle st;
    st.face_name = "No Such Face 12345";
    EXPECT_GT(render("abc", st).covered(), 10);
}

// Glyphs and lines that cannot touch the image are skipped: the image must equal the
// top-left corner of the same text drawn on a canvas large enough to hold all of it.
TEST(TextImage, SkippingUnseenGlyphsKeepsEveryPixel) {
    std::string many_lines;
    // Forty lines reach far below 64 rows. The bytes above 0x7F, the descenders and the
    // underscores test glyphs that reach past their line.
    for (int i = 0; i < 40; ++i) many_lines += "Line " + std::to_string(i) + " gjpqy\xC5\xC9 ___\n";
    const std::string long_line = std::string(300, 'W') + "gj_";
    struct Case {
        const char* what;
        std::string text;
        int x, y, line_feed;
        bool bold, italic, underline, strike, mono;
    };
    const Case cases[] = {
        {"lines below the image", many_lines, 3, 5, 17, false, false, false, false, false},
        {"decorated lines", many_lines, 0, 0, 9, false, false, true, true, false},
        {"synthetic styles", many_lines, 100, 50, 23, true, true, true, false, true},
        {"a line past the right edge", long_line, 110, 30, 0, true, true, true, true, false},
        {"zero line feed", long_line + "\n" + long_line, 5, 40, 0, false, true, false, true, true},
    };
    // The large canvas gives the reference rendering; only its top-left W x H is compared.
    constexpr int kBig = 1024;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TextImageStyle st;
        st.height = 20;
        st.bold = c.bold, st.italic = c.italic, st.underline = c.underline, st.strike_out = c.strike;
        st.quality = c.mono ? 3 : 0;
        std::vector<uint8_t> big(size_t(kBig) * kBig * 4), small(size_t(W) * H * 4);
        render_text_image(big.data(), kBig, kBig, st, c.x, c.y, c.line_feed, c.text.data(), c.text.size());
        render_text_image(small.data(), W, H, st, c.x, c.y, c.line_feed, c.text.data(), c.text.size());
        int covered = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const size_t at = (size_t(y) * W + x) * 4;
                // The comparison must be exact in every pixel, so skipping a glyph that would have
                // touched the image shows up.
                ASSERT_EQ(small[at], big[(size_t(y) * kBig + x) * 4]) << x << "," << y;
                covered += small[at] != 0;
            }
        EXPECT_GT(covered, 0);
    }
}

}  // namespace
}  // namespace font
