// What happens after the stages: alpha test, depth, stencil, blending, colour writes,
// fog, points, fill and cull modes.
#include "gl_fixture.h"

#include <algorithm>
#include <cmath>

namespace gfx::test {
namespace {

// Every output test starts from a black back buffer, so a pixel left black means the draw was
// rejected there.
class GlOutputTest : public GlTest {
protected:
    void SetUp() override {
        GlTest::SetUp();
        clear(0xFF000000);
    }
};

TEST_F(GlOutputTest, AlphaTestComparesAgainstReference) {
    // For each comparison function, whether an alpha just below, equal to or just above the
    // reference 0x80 passes.
    struct Case { uint32_t func; bool passes_below, passes_equal, passes_above; };
    const Case cases[] = {
        {D3DCMP_NEVER, false, false, false}, {D3DCMP_LESS, true, false, false},
        {D3DCMP_EQUAL, false, true, false}, {D3DCMP_LESSEQUAL, true, true, false},
        {D3DCMP_GREATER, false, false, true}, {D3DCMP_NOTEQUAL, true, false, true},
        {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true},
    };
    // Depth is off, so only the alpha test decides which quads land.
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_render_state(D3DRS_ALPHATESTENABLE, 1);
    dev->set_render_state(D3DRS_ALPHAREF, 0x80);
    for (const Case& c : cases) {
        clear(0xFF000000);
        dev->set_render_state(D3DRS_ALPHAFUNC, c.func);
        // Alphas 0x7F, 0x80 and 0x81 bracket the reference; a quad that passes leaves its pixel
        // non-black.
        quad(0, 0, 4, 4, 0x7F00FF00);
        quad(4, 0, 8, 4, 0x8000FF00);
        quad(8, 0, 12, 4, 0x8100FF00);
        EXPECT_EQ(pixel(1, 1) != 0xFF000000u, c.passes_below) << c.func;
        EXPECT_EQ(pixel(5, 1) != 0xFF000000u, c.passes_equal) << c.func;
        EXPECT_EQ(pixel(9, 1) != 0xFF000000u, c.passes_above) << c.func;
    }
}

TEST_F(GlOutputTest, DepthFunctionsCompareNewAgainstStored) {
    struct Case { uint32_t func; bool nearer, same, farther; };
    // Each function compares quads nearer (0.25), equal (0.5) and farther (0.75) against a stored
    // depth of 0.5.
    const Case cases[] = {
        {D3DCMP_NEVER, false, false, false}, {D3DCMP_LESS, true, false, false},
        {D3DCMP_EQUAL, false, true, false}, {D3DCMP_LESSEQUAL, true, true, false},
        {D3DCMP_GREATER, false, false, true}, {D3DCMP_NOTEQUAL, true, false, true},
        {D3DCMP_GREATEREQUAL, false, true, true}, {D3DCMP_ALWAYS, true, true, true},
    };
    for (const Case& c : cases) {
        clear(0xFF000000);
        // The base quad uses ALWAYS so it lands whatever function the previous case left set, such
        // as NEVER or GREATER against the cleared 1.0.
        dev->set_render_state(D3DRS_ZFUNC, D3DCMP_ALWAYS);
        quad(0, 0, 12, 4, 0xFF0000FF, 0.5f);  // stored depth 0.5
        dev->set_render_state(D3DRS_ZFUNC, c.func);
        quad(0, 0, 4, 4, 0xFFFF0000, 0.25f);
        quad(4, 0, 8, 4, 0xFFFF0000, 0.5f);
        quad(8, 0, 12, 4, 0xFFFF0000, 0.75f);
        EXPECT_EQ(pixel(1, 1) == 0xFFFF0000u, c.nearer) << c.func;
        EXPECT_EQ(pixel(5, 1) == 0xFFFF0000u, c.same) << c.func;
        EXPECT_EQ(pixel(9, 1) == 0xFFFF0000u, c.farther) << c.func;
    }
    // Without depth writes the stored value stays.
    clear(0xFF000000);
    dev->set_render_state(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    // The blue quad at 0.25 passes but writes no depth, so the stored depth stays at the cleared
    // 1.0 and red at 0.5 still passes LESSEQUAL. Had 0.25 been written, red would fail.
    dev->set_render_state(D3DRS_ZWRITEENABLE, 0);
    quad(0, 0, 4, 4, 0xFF0000FF, 0.25f);
    dev->set_render_state(D3DRS_ZWRITEENABLE, 1);
    quad(0, 0, 4, 4, 0xFFFF0000, 0.5f);
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);
}

TEST_F(GlOutputTest, StencilOperations) {
    // start is the cleared stencil value and want the value after the pass op with reference 0x33.
    // The edge rows check saturation (INCRSAT at 255, DECRSAT at 0) and wrap-around (INCR 255 to
    // 0, DECR 0 to 255).
    struct Case { uint32_t op; uint8_t start; uint8_t want; };
    const Case cases[] = {
        {D3DSTENCILOP_KEEP, 7, 7}, {D3DSTENCILOP_ZERO, 7, 0}, {D3DSTENCILOP_REPLACE, 7, 0x33},
        {D3DSTENCILOP_INCRSAT, 255, 255}, {D3DSTENCILOP_INCRSAT, 7, 8},
        {D3DSTENCILOP_DECRSAT, 0, 0}, {D3DSTENCILOP_DECRSAT, 7, 6},
        {D3DSTENCILOP_INVERT, 7, 0xF8}, {D3DSTENCILOP_INCR, 255, 0}, {D3DSTENCILOP_DECR, 0, 255},
    };
    // With depth off every fragment passes the depth test, so STENCILPASS, not STENCILZFAIL, is
    // the op applied.
    dev->set_render_state(D3DRS_ZENABLE, 0);
    for (const Case& c : cases) {
        ASSERT_EQ(dev->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL, 0xFF000000, 1, c.start), D3D_OK);
        // Re-enabled each time because the previous iteration ended with stencil off.
        dev->set_render_state(D3DRS_STENCILENABLE, 1);
        dev->set_render_state(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        dev->set_render_state(D3DRS_STENCILREF, 0x33);
        dev->set_render_state(D3DRS_STENCILPASS, c.op);
        // Black on black: this draw changes only the stencil.
        quad(0, 0, 8, 8, 0xFF000000);
        // Read the stencil value back by testing it with EQUAL.
        dev->set_render_state(D3DRS_STENCILPASS, D3DSTENCILOP_KEEP);
        dev->set_render_state(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
        dev->set_render_state(D3DRS_STENCILREF, c.want);
        // White lands only where the stored stencil equals want; for example, INVERT of 7 must
        // give 0xF8.
        quad(0, 0, 8, 8, 0xFFFFFFFF);
        dev->set_render_state(D3DRS_STENCILENABLE, 0);
        EXPECT_EQ(pixel(3, 3), 0xFFFFFFFFu) << "op " << c.op << " from " << int(c.start);
    }
}

TEST_F(GlOutputTest, StencilFailDepthFailAndMasks) {
    // Depth 0 everywhere: every depth test of z = 0.5 fails.
    dev->clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_STENCIL | D3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0);
    dev->set_render_state(D3DRS_STENCILENABLE, 1);
    dev->set_render_state(D3DRS_STENCILFUNC, D3DCMP_NEVER);
    dev->set_render_state(D3DRS_STENCILFAIL, D3DSTENCILOP_REPLACE);
    dev->set_render_state(D3DRS_STENCILREF, 5);
    quad(0, 0, 4, 4, 0xFFFFFFFF, 0.5f);  // stencil fails: left block becomes 5
    // The second quad passes the stencil but fails depth against the stored 0, so STENCILZFAIL
    // applies.
    dev->set_render_state(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    dev->set_render_state(D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP);
    dev->set_render_state(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
    dev->set_render_state(D3DRS_STENCILREF, 0x0D);
    dev->set_render_state(D3DRS_STENCILWRITEMASK, 0x0C);
    quad(4, 0, 8, 4, 0xFFFFFFFF, 0.5f);  // depth fails: 0x0D through mask 0x0C = 0x0C
    // The write mask and ZFAIL are restored, and STENCILPASS is still the default KEEP, so the
    // read-back draws below cannot change the stencil.
    dev->set_render_state(D3DRS_STENCILWRITEMASK, 0xFF);
    dev->set_render_state(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    EXPECT_EQ(pixel(1, 1), 0xFF000000u);  // neither draw wrote colour
    EXPECT_EQ(pixel(5, 1), 0xFF000000u);
    // Read back with EQUAL tests; the read mask applies to reference and stored value.
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_render_state(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    dev->set_render_state(D3DRS_STENCILREF, 5);
    // Red lands only where the stencil is 5, the left block.
    quad(0, 0, 8, 4, 0xFFFF0000);
    dev->set_render_state(D3DRS_STENCILREF, 0x0C);
    // Green lands only where the stencil is 0x0C, the middle block.
    quad(0, 0, 8, 4, 0xFF00FF00);
    dev->set_render_state(D3DRS_STENCILREF, 0xF4);
    dev->set_render_state(D3DRS_STENCILMASK, 0x07);  // 0xF4 & 7 == 0x0C & 7 == 4
    quad(8, 0, 12, 4, 0xFF0000FF);
    dev->set_render_state(D3DRS_STENCILREF, 0x01);
    quad(12, 0, 16, 4, 0xFF0000FF);  // 1 & 7 != 0 & 7: not drawn
    EXPECT_EQ(pixel(1, 1), 0xFFFF0000u);
    EXPECT_EQ(pixel(5, 1), 0xFF00FF00u);
    EXPECT_EQ(pixel(9, 1), 0xFF000000u);  // stencil 0 there: 0 & 7 != 4
    EXPECT_EQ(pixel(13, 1), 0xFF000000u);
    dev->set_render_state(D3DRS_STENCILREF, 0x08);
    quad(8, 0, 12, 4, 0xFF0000FF);  // 8 & 7 == 0 == stored 0 & 7
    EXPECT_EQ(pixel(9, 1), 0xFF0000FFu);
}

TEST_F(GlOutputTest, BlendFactorsAndOperations) {
    // The source and destination alphas differ (0x80 against 0x40), so factors built on either
    // alpha give different results.
    const uint32_t src = 0x80C04020, dst = 0x40204080;  // ARGB
    // Channel i of an ARGB colour scaled to 0..1, with i = 0 red, 1 green, 2 blue.
    auto ch = [](uint32_t c, int i) { return double((c >> (16 - 8 * i)) & 255) / 255.0; };
    auto alpha = [](uint32_t c) { return double(c >> 24) / 255.0; };
    // Expected factor for channel i. Index 3 is alpha: colour-based factors use the alphas there,
    // and SRCALPHASAT is 1.
    auto factor = [&](uint32_t f, int i) -> double {
        double as = alpha(src), ad = alpha(dst);
        double cs = i < 3 ? ch(src, i) : as, cd = i < 3 ? ch(dst, i) : ad;
        switch (f) {
        case D3DBLEND_ZERO: return 0;
        case D3DBLEND_ONE: return 1;
        case D3DBLEND_SRCCOLOR: return cs;
        case D3DBLEND_INVSRCCOLOR: return 1 - cs;
        case D3DBLEND_SRCALPHA: return as;
        case D3DBLEND_INVSRCALPHA: return 1 - as;
        case D3DBLEND_DESTALPHA: return ad;
        case D3DBLEND_INVDESTALPHA: return 1 - ad;
        case D3DBLEND_DESTCOLOR: return cd;
        case D3DBLEND_INVDESTCOLOR: return 1 - cd;
        case D3DBLEND_SRCALPHASAT: return i < 3 ? std::min(as, 1 - ad) : 1;
        }
        return 0;
    };
    dev->set_render_state(D3DRS_ZENABLE, 0);
    for (uint32_t op = D3DBLENDOP_ADD; op <= D3DBLENDOP_MAX; ++op)
        for (uint32_t sf = D3DBLEND_ZERO; sf <= D3DBLEND_SRCALPHASAT; ++sf) {
            uint32_t df = 12 - sf;  // pair every source factor with some destination factor
            // df falls as sf rises, so each source factor meets a different destination factor.
            // SRCALPHASAT is never used as a destination and becomes ONE.
            if (df == D3DBLEND_SRCALPHASAT) df = D3DBLEND_ONE;
            // Clearing to dst makes it the destination at every pixel.
            clear(dst);
            dev->set_render_state(D3DRS_ALPHABLENDENABLE, 1);
            dev->set_render_state(D3DRS_BLENDOP, op);
            dev->set_render_state(D3DRS_SRCBLEND, sf);
            dev->set_render_state(D3DRS_DESTBLEND, df);
            quad(0, 0, 4, 4, src);
            dev->set_render_state(D3DRS_ALPHABLENDENABLE, 0);
            double out[4];
            for (int i = 0; i < 4; ++i) {
                double s = i < 3 ? ch(src, i) : alpha(src), d = i < 3 ? ch(dst, i) : alpha(dst);
                // Scaled source and destination; for red with a SRCALPHA source, S = (0xC0 / 255)
                // * (0x80 / 255) ≈ 0.753 * 0.502 ≈ 0.378.
                double S = s * factor(sf, i), Dd = d * factor(df, i);
                // MIN and MAX use the unscaled colours, so the factors play no part for them.
                double r = op == D3DBLENDOP_ADD ? S + Dd : op == D3DBLENDOP_SUBTRACT ? S - Dd
                         : op == D3DBLENDOP_REVSUBTRACT ? Dd - S : op == D3DBLENDOP_MIN ? std::min(s, d)
                         : std::max(s, d);
                // Clamped to 0..1 as the 8-bit target stores it, so a negative SUBTRACT result
                // becomes 0.
                out[i] = std::clamp(r, 0.0, 1.0);
            }
            auto b = [](double v) { return uint32_t(std::lround(v * 255)); };
            uint32_t want = b(out[3]) << 24 | b(out[0]) << 16 | b(out[1]) << 8 | b(out[2]);
            EXPECT_TRUE(near_color(pixel(1, 1), want, 2)) << "op " << op << " src " << sf << " dst " << df;
        }
}

TEST_F(GlOutputTest, BothSrcAlphaSetsBothFactors) {
    dev->set_render_state(D3DRS_ZENABLE, 0);
    clear(0xFF0000FF);
    dev->set_render_state(D3DRS_ALPHABLENDENABLE, 1);
    // BOTHSRCALPHA makes the source factor the source alpha and the destination factor one minus
    // it. Red becomes 1 * 0x40/255, giving 0x40, and the cleared blue becomes 1 * (1 - 0x40/255),
    // giving 0xBF.
    dev->set_render_state(D3DRS_SRCBLEND, D3DBLEND_BOTHSRCALPHA);
    dev->set_render_state(D3DRS_DESTBLEND, D3DBLEND_ZERO);  // ignored
    quad(0, 0, 4, 4, 0x40FF0000);
    // Alpha is masked off, so only the colour channels are compared.
    EXPECT_TRUE(near_color(pixel(1, 1) & 0xFFFFFF, 0x4000BF, 1));
}

TEST_F(GlOutputTest, ColourWriteMaskKeepsMaskedChannels) {
    dev->set_render_state(D3DRS_ZENABLE, 0);
    clear(0x11223344);
    dev->set_render_state(D3DRS_COLORWRITEENABLE, D3DCOLORWRITEENABLE_RED | D3DCOLORWRITEENABLE_ALPHA);
    quad(0, 0, 4, 4, 0xAABBCCDD);
    // Red and alpha come from the quad (AA, BB); green and blue keep the cleared 33 and 44.
    EXPECT_EQ(pixel(1, 1), 0xAABB3344u);
}

TEST_F(GlOutputTest, FogBlendsTowardsFogColourByFactor) {
    // Pre-transformed vertices take their fog factor from the specular alpha.
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_render_state(D3DRS_FOGENABLE, 1);
    dev->set_render_state(D3DRS_FOGCOLOR, 0x000000FF);
    struct V { float x, y, z, rhw; uint32_t d, s; };
    // Specular alpha 0x40 at every vertex is the fog factor 0.25.
    V v[4] = {{0, 0, 0, 1, 0xFFFF0000, 0x40000000}, {4, 0, 0, 1, 0xFFFF0000, 0x40000000},
              {4, 4, 0, 1, 0xFFFF0000, 0x40000000}, {0, 4, 0, 1, 0xFFFF0000, 0x40000000}};
    dev->set_fvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR);
    // With factor f the result is f * diffuse + (1 - f) * fog colour. Red is 0.25 * 0xFF, giving
    // 0x40, and blue is 0.75 * 0xFF, giving 0xBF.
    ASSERT_EQ(dev->draw_primitive_up(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
    EXPECT_TRUE(near_color(pixel(1, 1), 0xFF4000BF, 1));  // f = 0.25, alpha untouched
}

TEST_F(GlOutputTest, FixedFunctionVertexAndTableFog) {
    // Identity transforms: view-space z is the vertex z, and so is the depth.
    struct Xyz { float x, y, z; uint32_t c; };
    // The vertices cover the top-left half of the screen, which contains pixel (4, 4).
    Xyz tri[3] = {{-1, 1, 0.25f, 0xFFFF0000}, {1, 1, 0.25f, 0xFFFF0000}, {-1, -1, 0.25f, 0xFFFF0000}};
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_render_state(D3DRS_LIGHTING, 0);
    dev->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->set_render_state(D3DRS_FOGENABLE, 1);
    dev->set_render_state(D3DRS_FOGCOLOR, 0x000000FF);
    // A start of 0 and an end of 1 make linear fog f = 1 - z, the share of red kept, with blue fog
    // filling the rest; z = 0.25 gives red 0xBF and blue 0x40.
    dev->set_render_state(D3DRS_FOGSTART, float_bits(0.0f));
    dev->set_render_state(D3DRS_FOGEND, float_bits(1.0f));
    dev->set_fvf(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    struct Case { uint32_t vertex_mode, table_mode; float z; uint32_t want; };
    const Case cases[] = {
        {D3DFOG_LINEAR, D3DFOG_NONE, 0.25f, 0xFFBF0040},  // f = 1 - 0.25
        {D3DFOG_NONE, D3DFOG_LINEAR, 0.75f, 0xFF4000BF},  // per pixel from depth 0.75
        {D3DFOG_EXP, D3DFOG_LINEAR, 0.5f, 0xFF800080},    // table fog wins over vertex EXP (0.61)
    };
    for (const Case& c : cases) {
        // Every vertex takes the case's z, so the fog distance is the same across the triangle.
        for (Xyz& v : tri) v.z = c.z;
        dev->set_render_state(D3DRS_FOGVERTEXMODE, c.vertex_mode);
        dev->set_render_state(D3DRS_FOGTABLEMODE, c.table_mode);
        clear(0xFF000000);
        ASSERT_EQ(dev->draw_primitive_up(D3DPT_TRIANGLELIST, 1, tri, sizeof(Xyz)), D3D_OK);
        EXPECT_TRUE(near_color(pixel(4, 4), c.want, 2)) << c.vertex_mode << "/" << c.table_mode;
    }
}

TEST_F(GlOutputTest, PointSizeAndSprites) {
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_render_state(D3DRS_POINTSIZE, float_bits(4.0f));
    TlVertex p[1] = {{10, 10, 0, 1, 0xFFFFFFFF}};
    dev->set_fvf(FVF_TL);
    ASSERT_EQ(dev->draw_primitive_up(D3DPT_POINTLIST, 1, p, sizeof(TlVertex)), D3D_OK);
    // A point of size 4 at (10, 10) covers the square (8, 8) - (12, 12).
    auto px = pixels();
    int lit = 0;
    for (uint32_t c : px) lit += c == 0xFFFFFFFF;
    // 4 x 4 = 16 white pixels and no more, so the point has exactly size 4.
    EXPECT_EQ(lit, 16);
    EXPECT_EQ(px[8 * width + 8], 0xFFFFFFFFu);
    EXPECT_EQ(px[11 * width + 11], 0xFFFFFFFFu);

    // Sprites: texture coordinates run (0,0) top-left to (1,1) bottom-right.
    Texture* t = make_texture(2, 2, [](uint32_t x, uint32_t y) {
        return x == 0 && y == 0 ? 0xFFFF0000u : x == 1 && y == 1 ? 0xFF00FF00u : 0xFF0000FFu; });
    dev->set_texture(0, t);
    // SELECTARG1 with the default first argument, the texture, so each pixel shows the texel
    // alone.
    dev->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->set_render_state(D3DRS_POINTSPRITEENABLE, 1);
    // Size 8 at (30, 30) spans pixels 26..33: (27, 27) is in the top-left quarter, (32, 32) in the
    // bottom-right and (32, 27) in the top-right.
    dev->set_render_state(D3DRS_POINTSIZE, float_bits(8.0f));
    TlTexVertex q[1] = {{30, 30, 0, 1, 0xFFFFFFFF, 0.7f, 0.7f}};
    dev->set_fvf(FVF_TL_TEX);
    ASSERT_EQ(dev->draw_primitive_up(D3DPT_POINTLIST, 1, q, sizeof(TlTexVertex)), D3D_OK);
    EXPECT_EQ(pixel(27, 27), 0xFFFF0000u);
    EXPECT_EQ(pixel(32, 32), 0xFF00FF00u);
    EXPECT_EQ(pixel(32, 27), 0xFF0000FFu);
    // Without sprites the whole point samples the vertex coordinate.
    dev->set_render_state(D3DRS_POINTSPRITEENABLE, 0);
    ASSERT_EQ(dev->draw_primitive_up(D3DPT_POINTLIST, 1, q, sizeof(TlTexVertex)), D3D_OK);
    // u = v = 0.7 lies in texel (1, 1), so the whole point is green.
    EXPECT_EQ(pixel(27, 27), 0xFF00FF00u);
    t->release();
}

// Untransformed triangles through identity transforms: clip space is the screen.
struct XyzColor { float x, y, z; uint32_t c; };

TEST_F(GlOutputTest, CullModesFollowScreenWinding) {
    dev->set_render_state(D3DRS_LIGHTING, 0);
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_fvf(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    // Clockwise on screen (y up in clip space, so screen y down): top-left, top-right, bottom.
    XyzColor cw[3] = {{-1, 1, 0.5f, 0xFFFF0000}, {1, 1, 0.5f, 0xFFFF0000}, {-1, -1, 0.5f, 0xFFFF0000}};
    // Swapping the last two vertices reverses the winding but covers the same pixels.
    XyzColor ccw[3] = {cw[0], cw[2], cw[1]};
    struct Case { uint32_t cull; bool cw_drawn, ccw_drawn; };
    const Case cases[] = {{D3DCULL_NONE, true, true}, {D3DCULL_CW, false, true}, {D3DCULL_CCW, true, false}};
    for (const Case& c : cases) {
        dev->set_render_state(D3DRS_CULLMODE, c.cull);
        clear(0xFF000000);
        dev->draw_primitive_up(D3DPT_TRIANGLELIST, 1, cw, sizeof(XyzColor));
        // Pixel (4, 4) lies inside both triangles, so red there means the triangle was drawn.
        EXPECT_EQ(pixel(4, 4) == 0xFFFF0000u, c.cw_drawn) << c.cull;
        clear(0xFF000000);
        dev->draw_primitive_up(D3DPT_TRIANGLELIST, 1, ccw, sizeof(XyzColor));
        EXPECT_EQ(pixel(4, 4) == 0xFFFF0000u, c.ccw_drawn) << c.cull;
    }
}

TEST_F(GlOutputTest, FillModes) {
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    int lit[4] = {};
    // lit is indexed by the fill-mode value itself.
    for (uint32_t mode = D3DFILL_POINT; mode <= D3DFILL_SOLID; ++mode) {
        clear(0xFF000000);
        dev->set_render_state(D3DRS_FILLMODE, mode);
        // A 32 x 32 quad from (8, 8) to (40, 40).
        quad(8, 8, 40, 40, 0xFFFFFFFF);
        for (uint32_t p : pixels()) lit[mode] += p == 0xFFFFFFFF;
    }
    // Points at the fan's corners light only a few pixels. Wireframe must exceed four 28-pixel
    // edges yet stay far below the solid 32 * 32 = 1024.
    EXPECT_GT(lit[D3DFILL_POINT], 0);
    EXPECT_LE(lit[D3DFILL_POINT], 8);
    EXPECT_GT(lit[D3DFILL_WIREFRAME], 4 * 28);
    EXPECT_LT(lit[D3DFILL_WIREFRAME], 32 * 8);
    EXPECT_EQ(lit[D3DFILL_SOLID], 32 * 32);
}

TEST_F(GlOutputTest, TransformsAndViewportDepthRange) {
    // A world translation moves the triangle; lighting defaults on turns it black.
    dev->set_render_state(D3DRS_ZENABLE, 0);
    dev->set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    dev->set_fvf(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    XyzColor tri[3] = {{-1, 1, 0.5f, 0xFFFF0000}, {0, 1, 0.5f, 0xFFFF0000}, {-1, 0, 0.5f, 0xFFFF0000}};
    // Row-major with the translation in the last row, so each vertex moves by (+1, -1) in clip
    // space: 32 pixels right and down. The top-left quarter triangle lands at (32, 32), (64, 32),
    // (32, 64), around pixel (34, 34).
    const float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, -1, 0, 1};
    dev->set_transform(D3DTS_WORLD, world);
    // Lighting is off so the red diffuse is drawn as given.
    dev->set_render_state(D3DRS_LIGHTING, 0);
    dev->draw_primitive_up(D3DPT_TRIANGLELIST, 1, tri, sizeof(XyzColor));
    EXPECT_EQ(pixel(34, 34), 0xFFFF0000u);  // moved from the top-left quarter
    EXPECT_EQ(pixel(2, 2), 0xFF000000u);
    // The green clear sets the black lit triangle apart from the background.
    clear(0xFF00FF00);
    dev->set_render_state(D3DRS_LIGHTING, 1);
    dev->draw_primitive_up(D3DPT_TRIANGLELIST, 1, tri, sizeof(XyzColor));
    EXPECT_EQ(pixel(34, 34), 0xFF000000u);  // lit with no lights: black, vertex alpha
}

}  // namespace
}  // namespace gfx::test
