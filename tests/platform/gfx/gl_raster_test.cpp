// Where pixels land: clears, pre-transformed boxes and lines, the top-left rule.
#include "gl_fixture.h"

namespace gfx::test {
namespace {

constexpr uint32_t BLACK = 0xFF000000, RED = 0xFFFF0000, WHITE = 0xFFFFFFFF;

// Every pixel inside [x0, x1) x [y0, y1) has `in`, every other pixel `out`.
::testing::AssertionResult exactly_rect(const std::vector<uint32_t>& px, uint32_t w, int x0,
                                        int y0, int x1, int y1, uint32_t in, uint32_t out) {
    for (uint32_t i = 0; i < px.size(); ++i) {
        int x = int(i % w), y = int(i / w);
        bool inside = x >= x0 && x < x1 && y >= y0 && y < y1;
        if (px[i] != (inside ? in : out))
            return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is 0x"
                                                 << std::hex << px[i];
    }
    return ::testing::AssertionSuccess();
}

TEST_F(GlTest, ClearFillsWholeTargetWithColour) {
    clear(0x80402010);
    EXPECT_TRUE(exactly_rect(pixels(), width, 0, 0, 64, 64, 0x80402010, 0));
}

TEST_F(GlTest, ClearIsLimitedToViewportScissorAndRects) {
    clear(BLACK);
    Viewport vp{8, 4, 20, 10, 0, 1};
    ASSERT_EQ(dev->set_viewport(vp), D3D_OK);
    ASSERT_EQ(dev->clear(0, nullptr, D3DCLEAR_TARGET, RED, 1, 0), D3D_OK);
    EXPECT_TRUE(exactly_rect(pixels(), width, 8, 4, 28, 14, RED, BLACK));

    // The scissor rectangle limits it further, but only while the scissor test is on.
    clear(BLACK);  // still only the viewport
    ASSERT_EQ(dev->set_scissor_rect(Rect{10, 0, 12, 64}), D3D_OK);
    dev->set_render_state(D3DRS_SCISSORTESTENABLE, 1);
    ASSERT_EQ(dev->clear(0, nullptr, D3DCLEAR_TARGET, WHITE, 1, 0), D3D_OK);
    EXPECT_TRUE(exactly_rect(pixels(), width, 10, 4, 12, 14, WHITE, BLACK));
    dev->set_render_state(D3DRS_SCISSORTESTENABLE, 0);

    // Rectangles are clipped to the viewport.
    dev->set_viewport(Viewport{0, 0, 64, 64, 0, 1});
    clear(BLACK);
    dev->set_viewport(vp);
    Rect r{0, 0, 10, 6};
    ASSERT_EQ(dev->clear(1, &r, D3DCLEAR_TARGET, RED, 1, 0), D3D_OK);
    EXPECT_TRUE(exactly_rect(pixels(), width, 8, 4, 10, 6, RED, BLACK));
}

TEST_F(GlTest, ClearIgnoresColourWriteMask) {
    dev->set_render_state(D3DRS_COLORWRITEENABLE, 0);
    clear(RED);
    EXPECT_EQ(pixel(5, 5), RED);
}

// Draws issue only the states that changed since the last draw; a clear in between sets
// the scissor rectangle and the colour mask its own way, and the next draw sets its own
// again though they did not change for it.
TEST_F(GlTest, DrawsAfterAClearSetTheirOwnScissorAndColourMask) {
    clear(BLACK);
    untextured();
    const Rect strip{10, 0, 12, 64}, corner{0, 0, 4, 4};
    auto clear_corner = [&] {
        dev->set_render_state(D3DRS_SCISSORTESTENABLE, 0);
        ASSERT_EQ(dev->clear(1, &corner, D3DCLEAR_TARGET, BLACK, 1, 0), D3D_OK);
        dev->set_render_state(D3DRS_SCISSORTESTENABLE, 1);
    };
    ASSERT_EQ(dev->set_scissor_rect(strip), D3D_OK);
    dev->set_render_state(D3DRS_SCISSORTESTENABLE, 1);
    quad(0, 0, 64, 64, RED);
    clear_corner();
    quad(0, 0, 64, 64, WHITE);
    EXPECT_TRUE(exactly_rect(pixels(), width, 10, 0, 12, 64, WHITE, BLACK));

    dev->set_render_state(D3DRS_COLORWRITEENABLE, 0);
    quad(0, 0, 64, 64, RED);
    clear_corner();
    quad(0, 0, 64, 64, RED);
    EXPECT_TRUE(exactly_rect(pixels(), width, 10, 0, 12, 64, WHITE, BLACK));
}

TEST_F(GlTest, ClearRejectsBadFlags) {
    EXPECT_EQ(dev->clear(0, nullptr, 0, 0, 1, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->clear(0, nullptr, 8, 0, 1, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->clear(2, nullptr, D3DCLEAR_TARGET, 0, 1, 0), D3DERR_INVALIDCALL);
}

TEST_F(GlTest, PretransformedBoxCoversExactlyItsPixels) {
    struct Case { float x0, y0, x1, y1; int px0, py0, px1, py1; };
    const Case cases[] = {
        {0, 0, 5, 5, 0, 0, 5, 5},          // integer corners: right and bottom excluded
        {10, 20, 11, 21, 10, 20, 11, 21},  // a single pixel
        {3.5f, 2.5f, 7.5f, 6.5f, 4, 3, 8, 7},  // half-pixel corners round up
        {60, 60, 70, 70, 60, 60, 64, 64},  // clipped by the target
    };
    dev->set_render_state(D3DRS_ZENABLE, 0);
    for (const Case& c : cases) {
        clear(BLACK);
        quad(c.x0, c.y0, c.x1, c.y1, RED);
        EXPECT_TRUE(exactly_rect(pixels(), width, c.px0, c.py0, c.px1, c.py1, RED, BLACK))
            << c.x0 << "," << c.y0 << " - " << c.x1 << "," << c.y1;
    }
}

TEST_F(GlTest, TrianglesSharingAnEdgeNeverOverlap) {
    clear(BLACK);
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->set_render_state(D3DRS_ALPHABLENDENABLE, 1);
    dev->set_render_state(D3DRS_SRCBLEND, D3DBLEND_ONE);
    dev->set_render_state(D3DRS_DESTBLEND, D3DBLEND_ONE);
    // Two triangles over (0,0)-(16,16) split along the diagonal, each adding 0x40.
    TlVertex v[6] = {{0, 0, 0, 1, 0xFF404040}, {16, 0, 0, 1, 0xFF404040}, {16, 16, 0, 1, 0xFF404040},
                     {0, 0, 0, 1, 0xFF404040}, {16, 16, 0, 1, 0xFF404040}, {0, 16, 0, 1, 0xFF404040}};
    dev->set_fvf(FVF_TL);
    ASSERT_EQ(dev->draw_primitive_up(D3DPT_TRIANGLELIST, 2, v, sizeof(TlVertex)), D3D_OK);
    EXPECT_TRUE(exactly_rect(pixels(), width, 0, 0, 16, 16, 0xFF404040, BLACK));
}

TEST_F(GlTest, PretransformedLinesIncludeBothEnds) {
    struct Case { float x0, y0, x1, y1; std::vector<std::pair<int, int>> want; };
    const Case cases[] = {
        {2, 3, 6, 3, {{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}},  // horizontal, left to right
        {6, 5, 2, 5, {{2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 5}}},  // right to left
        {9, 1, 9, 4, {{9, 1}, {9, 2}, {9, 3}, {9, 4}}},          // vertical
        {20, 20, 23, 23, {{20, 20}, {21, 21}, {22, 22}, {23, 23}}},  // diagonal
    };
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_fvf(FVF_TL);
    for (const Case& c : cases) {
        clear(BLACK);
        TlVertex v[2] = {{c.x0, c.y0, 0, 1, WHITE}, {c.x1, c.y1, 0, 1, WHITE}};
        ASSERT_EQ(dev->draw_primitive_up(D3DPT_LINELIST, 1, v, sizeof(TlVertex)), D3D_OK);
        auto px = pixels();
        size_t lit = 0;
        for (uint32_t p : px) lit += p == WHITE;
        EXPECT_EQ(lit, c.want.size()) << c.x0 << "," << c.y0;
        for (auto [x, y] : c.want) EXPECT_EQ(px[size_t(y) * width + x], WHITE) << x << "," << y;
    }
}

TEST_F(GlTest, RectangleOfFourLinesIsClosedBox) {
    // draw_rect of the toolkit: four lines (x0,y0)-(x1,y0)-(x1,y1)-(x0,y1)-(x0,y0).
    clear(BLACK);
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_fvf(FVF_TL);
    TlVertex v[5] = {{4, 4, 0, 1, WHITE}, {12, 4, 0, 1, WHITE}, {12, 10, 0, 1, WHITE},
                     {4, 10, 0, 1, WHITE}, {4, 4, 0, 1, WHITE}};
    ASSERT_EQ(dev->draw_primitive_up(D3DPT_LINESTRIP, 4, v, sizeof(TlVertex)), D3D_OK);
    auto px = pixels();
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            bool edge = (x >= 4 && x <= 12 && (y == 4 || y == 10)) ||
                        (y >= 4 && y <= 10 && (x == 4 || x == 12));
            EXPECT_EQ(px[size_t(y) * width + x], edge ? WHITE : BLACK) << x << "," << y;
        }
}

TEST_F(GlTest, PretransformedDrawsAreConfinedToViewport) {
    clear(BLACK);
    dev->set_render_state(D3DRS_ZENABLE, 0);
    ASSERT_EQ(dev->set_viewport(Viewport{16, 16, 16, 16, 0, 1}), D3D_OK);
    quad(0, 0, 64, 64, RED);  // screen coordinates, whatever the viewport
    EXPECT_TRUE(exactly_rect(pixels(), width, 16, 16, 32, 32, RED, BLACK));
}

}  // namespace
}  // namespace gfx::test
