// The texture-stage cascade against the stage formulas, channel by channel.
#include "gl_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace gfx::test {
namespace {

using Rgba = std::array<double, 4>;

// Splits an ARGB word into {red, green, blue, alpha}, each channel scaled to the range 0 to 1. For
// example, DIFFUSE 0xCC336699 gives red 0x33/255 = 0.2, green 0.4, blue 0.6 and alpha 0xCC/255 =
// 0.8.
Rgba unpack(uint32_t argb) {
    return {((argb >> 16) & 255) / 255.0, ((argb >> 8) & 255) / 255.0, (argb & 255) / 255.0,
            (argb >> 24) / 255.0};
}
// The reverse of unpack, back to ARGB order. Each channel is clamped to 0..1 and then rounded to
// the nearest of 255 steps, so 1.3 packs as 255 and -0.1 packs as 0.
uint32_t pack(const Rgba& c) {
    auto b = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
    return b(c[3]) << 24 | b(c[0]) << 16 | b(c[1]) << 8 | b(c[2]);
}

// SetUp fills the texture with TEXEL and sets FACTOR as the texture factor. The vertices in draw
// carry DIFFUSE and SPECULAR. This way the model's registers hold exactly what the device is
// given.
constexpr uint32_t DIFFUSE = 0xCC336699, SPECULAR = 0x40E0A020, TEXEL = 0x80FF4020,
                   FACTOR = 0x60208040;

// CPU copies of the stage registers. cur starts as the diffuse colour, as it is at stage 0, and
// tmp starts at zero. Each stage writes its result into either cur or tmp.
struct Regs {
    Rgba diff = unpack(DIFFUSE), spec = unpack(SPECULAR), tex = unpack(TEXEL),
         fac = unpack(FACTOR), cur = unpack(DIFFUSE), tmp = {0, 0, 0, 0};
};

// The low four bits choose the register. Alpha replication is applied before complement, so F |
// INV | REP gives 1 - 0x60/255 ≈ 0.624 in all four channels.
Rgba arg(const Regs& r, uint32_t a) {
    Rgba v;
    switch (a & 15) {
    case D3DTA_DIFFUSE: v = r.diff; break;
    case D3DTA_CURRENT: v = r.cur; break;
    case D3DTA_TEXTURE: v = r.tex; break;
    case D3DTA_TFACTOR: v = r.fac; break;
    case D3DTA_SPECULAR: v = r.spec; break;
    case D3DTA_TEMP: v = r.tmp; break;
    }
    if (a & D3DTA_ALPHAREPLICATE) v = {v[3], v[3], v[3], v[3]};
    if (a & D3DTA_COMPLEMENT)
        for (double& x : v) x = 1 - x;
    return v;
}

// One channel of an operation; `a1a` is arg1's alpha (for the colour-only ops).
double op(uint32_t o, double a1, double a2, double a0, double a1a, const Regs& r) {
    // The blend operations take their weight from a register's alpha in r, not from the arguments.
    // BLENDDIFFUSEALPHA, for example, gives a1 * 0.8 + a2 * 0.2.
    switch (o) {
    case D3DTOP_SELECTARG1: return a1;
    case D3DTOP_SELECTARG2: return a2;
    case D3DTOP_MODULATE: return a1 * a2;
    case D3DTOP_MODULATE2X: return 2 * a1 * a2;
    case D3DTOP_MODULATE4X: return 4 * a1 * a2;
    case D3DTOP_ADD: return a1 + a2;
    case D3DTOP_ADDSIGNED: return a1 + a2 - 0.5;
    case D3DTOP_ADDSIGNED2X: return 2 * (a1 + a2 - 0.5);
    case D3DTOP_SUBTRACT: return a1 - a2;
    case D3DTOP_ADDSMOOTH: return a1 + a2 - a1 * a2;
    case D3DTOP_BLENDDIFFUSEALPHA: return a1 * r.diff[3] + a2 * (1 - r.diff[3]);
    case D3DTOP_BLENDTEXTUREALPHA: return a1 * r.tex[3] + a2 * (1 - r.tex[3]);
    case D3DTOP_BLENDFACTORALPHA: return a1 * r.fac[3] + a2 * (1 - r.fac[3]);
    // The premultiplied form leaves a1 unscaled; only a2 is weighted, by 1 minus the texel alpha.
    case D3DTOP_BLENDTEXTUREALPHAPM: return a1 + a2 * (1 - r.tex[3]);
    case D3DTOP_BLENDCURRENTALPHA: return a1 * r.cur[3] + a2 * (1 - r.cur[3]);
    case D3DTOP_MODULATEALPHA_ADDCOLOR: return a1 + a1a * a2;
    case D3DTOP_MODULATECOLOR_ADDALPHA: return a1 * a2 + a1a;
    case D3DTOP_MODULATEINVALPHA_ADDCOLOR: return (1 - a1a) * a2 + a1;
    case D3DTOP_MODULATEINVCOLOR_ADDALPHA: return (1 - a1) * a2 + a1a;
    case D3DTOP_MULTIPLYADD: return a0 + a1 * a2;
    case D3DTOP_LERP: return a0 * a1 + (1 - a0) * a2;
    }
    // Operations not listed here, such as DISABLE, give 0. DOTPRODUCT3 is handled by the caller.
    return 0;
}

// The colour operation and its arguments 1, 2 and 0, then the same for alpha, then the register
// that takes the result. draw sets the stage states in this same order.
struct Stage {
    uint32_t cop, c1, c2, c0, aop, a1, a2, a0, result;
};

// The cascade on the CPU: the formulas, saturated per stage.
uint32_t expected(const std::vector<Stage>& stages) {
    // Each stage reads all six of its arguments from the registers as the earlier stages left
    // them, and only then writes its own result.
    Regs r;
    for (const Stage& s : stages) {
        Rgba c1 = arg(r, s.c1), c2 = arg(r, s.c2), c0 = arg(r, s.c0);
        Rgba a1 = arg(r, s.a1), a2 = arg(r, s.a2), a0 = arg(r, s.a0);
        Rgba out;
        // The biased dot product, times 4 and clamped, is written to every channel, alpha
        // included, so the alpha operation is ignored. With T and D: 4 * (0.5 * -0.3 + -0.249 *
        // -0.1 + -0.375 * 0.1) ≈ -0.65, which clamps to 0.
        if (s.cop == D3DTOP_DOTPRODUCT3) {
            double d = 4 * ((c1[0] - .5) * (c2[0] - .5) + (c1[1] - .5) * (c2[1] - .5) + (c1[2] - .5) * (c2[2] - .5));
            d = std::clamp(d, 0.0, 1.0);
            out = {d, d, d, d};
        } else {
            // Colour operations get arg1's alpha as a1a for the ALPHA_ADD and ADDCOLOR forms. The
            // alpha operation reads only channel 3 of its arguments.
            for (int i = 0; i < 3; ++i) out[i] = std::clamp(op(s.cop, c1[i], c2[i], c0[i], c1[3], r), 0.0, 1.0);
            out[3] = std::clamp(op(s.aop, a1[3], a2[3], a0[3], a1[3], r), 0.0, 1.0);
        }
        (s.result == D3DTA_TEMP ? r.tmp : r.cur) = out;
    }
    // Only cur is output, so a value left in tmp shows only if a later stage reads it.
    return pack(r.cur);
}

class GlStageTest : public GlTest {
protected:
    Texture* tex = nullptr;
    void SetUp() override {
        GlTest::SetUp();
        // The texture is 1×1, so every texture coordinate samples TEXEL.
        tex = make_texture(1, 1, [](uint32_t, uint32_t) { return TEXEL; });
        dev->set_texture(0, tex);
        dev->set_texture(1, tex);
        dev->set_render_state(D3DRS_TEXTUREFACTOR, FACTOR);
        // Depth testing is off, so redrawing the same quad is never rejected.
        dev->set_render_state(D3DRS_ZENABLE, 0);
    }
    void TearDown() override {
        if (tex) tex->release();
    }
    // Stage i is programmed from stages[i]. The quad's centre pixel is the result.
    uint32_t draw(const std::vector<Stage>& stages) {
        for (uint32_t i = 0; i < stages.size(); ++i) {
            const Stage& s = stages[i];
            dev->set_texture_stage_state(i, D3DTSS_COLOROP, s.cop);
            dev->set_texture_stage_state(i, D3DTSS_COLORARG1, s.c1);
            dev->set_texture_stage_state(i, D3DTSS_COLORARG2, s.c2);
            dev->set_texture_stage_state(i, D3DTSS_COLORARG0, s.c0);
            dev->set_texture_stage_state(i, D3DTSS_ALPHAOP, s.aop);
            dev->set_texture_stage_state(i, D3DTSS_ALPHAARG1, s.a1);
            dev->set_texture_stage_state(i, D3DTSS_ALPHAARG2, s.a2);
            dev->set_texture_stage_state(i, D3DTSS_ALPHAARG0, s.a0);
            dev->set_texture_stage_state(i, D3DTSS_RESULTARG, s.result);
        }
        // Disabling the stage after the last one ends the cascade there.
        dev->set_texture_stage_state(uint32_t(stages.size()), D3DTSS_COLOROP, D3DTOP_DISABLE);
        struct V { float x, y, z, rhw; uint32_t d, s; float u, v; };
        // With rhw 1 the positions are pixels: the quad covers 0..8, so (4, 4) lies inside it.
        // Every vertex has the same colours, so interpolation changes nothing.
        V v[4] = {{0, 0, 0, 1, DIFFUSE, SPECULAR, 0, 0}, {8, 0, 0, 1, DIFFUSE, SPECULAR, 1, 0},
                  {8, 8, 0, 1, DIFFUSE, SPECULAR, 1, 1}, {0, 8, 0, 1, DIFFUSE, SPECULAR, 0, 1}};
        dev->set_fvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1);
        EXPECT_EQ(dev->draw_primitive_up(D3DPT_TRIANGLEFAN, 2, v, sizeof(V)), D3D_OK);
        return pixel(4, 4);
    }
};

constexpr uint32_t T = D3DTA_TEXTURE, D = D3DTA_DIFFUSE, C = D3DTA_CURRENT, F = D3DTA_TFACTOR,
                   S = D3DTA_SPECULAR, TMP = D3DTA_TEMP, INV = D3DTA_COMPLEMENT,
                   REP = D3DTA_ALPHAREPLICATE;

TEST_F(GlStageTest, EveryOperationMatchesItsFormula) {
    const uint32_t ops[] = {
        D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE, D3DTOP_MODULATE2X,
        D3DTOP_MODULATE4X, D3DTOP_ADD, D3DTOP_ADDSIGNED, D3DTOP_ADDSIGNED2X, D3DTOP_SUBTRACT,
        D3DTOP_ADDSMOOTH, D3DTOP_BLENDDIFFUSEALPHA, D3DTOP_BLENDTEXTUREALPHA,
        D3DTOP_BLENDFACTORALPHA, D3DTOP_BLENDTEXTUREALPHAPM, D3DTOP_BLENDCURRENTALPHA,
        D3DTOP_MODULATEALPHA_ADDCOLOR, D3DTOP_MODULATECOLOR_ADDALPHA,
        D3DTOP_MODULATEINVALPHA_ADDCOLOR, D3DTOP_MODULATEINVCOLOR_ADDALPHA,
        D3DTOP_DOTPRODUCT3, D3DTOP_MULTIPLYADD, D3DTOP_LERP};
    for (uint32_t o : ops) {
        // Colour and alpha use different arguments so each side is checked on its own.
        std::vector<Stage> st = {{o, T, D, F, o, F, T, D, C}};
        EXPECT_TRUE(near_color(draw(st), expected(st), 2)) << "operation " << o;
    }
}

TEST_F(GlStageTest, ArgumentsAndModifiers) {
    // Each register on its own, and with complement, alpha replication or both.
    const uint32_t args[] = {D, C, T, F, S, D | INV, T | REP, F | INV | REP, S | REP};
    for (uint32_t a : args) {
        // SELECTARG1 on both sides makes the pixel the modified argument itself.
        std::vector<Stage> st = {{D3DTOP_SELECTARG1, a, D, D, D3DTOP_SELECTARG1, a, D, D, C}};
        EXPECT_TRUE(near_color(draw(st), expected(st), 1)) << "argument 0x" << std::hex << a;
    }
}

// Traced through expected: tmp = tex * diffuse = (0.2, 0.100, 0.075). Adding specular (0.878,
// 0.627, 0.125) gives red 1.078, which clamps to 1. Alpha is 0x60/255 * 0x40/255 ≈ 0.094.
TEST_F(GlStageTest, TempRegisterAndLaterStages) {
    std::vector<Stage> st = {
        {D3DTOP_MODULATE, T, D, D, D3DTOP_SELECTARG1, F, D, D, TMP},     // tmp = tex * diffuse
        {D3DTOP_SELECTARG1, S, D, D, D3DTOP_SELECTARG1, S, D, D, C},     // cur = specular
        {D3DTOP_ADD, TMP, C, D, D3DTOP_MODULATE, TMP, C, D, C},          // cur = tmp + cur
    };
    EXPECT_TRUE(near_color(draw(st), expected(st), 2));
}

TEST_F(GlStageTest, DisabledStageZeroShowsDiffuse) {
    dev->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
    dev->set_texture_stage_state(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    struct V { float x, y, z, rhw; uint32_t d; };
    V v[3] = {{0, 0, 0, 1, DIFFUSE}, {16, 0, 0, 1, DIFFUSE}, {0, 16, 0, 1, DIFFUSE}};
    // No specular and no texture coordinates, and the result is compared exactly with DIFFUSE.
    dev->set_fvf(FVF_TL);
    ASSERT_EQ(dev->draw_primitive_up(D3DPT_TRIANGLELIST, 1, v, sizeof(V)), D3D_OK);
    EXPECT_EQ(pixel(2, 2), DIFFUSE);
}

TEST_F(GlStageTest, StageWithoutTexturePassesCurrentOn) {
    // The default MODULATE(TEXTURE, CURRENT) with no texture shows the vertex colour.
    dev->set_texture(0, nullptr);
    dev->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->set_texture_stage_state(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // The alpha argument reads the unbound texture, yet the expected pixel keeps DIFFUSE's alpha
    // as well as its colour.
    dev->set_texture_stage_state(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    quad(0, 0, 8, 8, DIFFUSE);
    EXPECT_EQ(pixel(4, 4), DIFFUSE);
    // An operation that does not read the texture still works: the toolkit's texture
    // factor markers select TFACTOR with no texture bound.
    dev->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->set_texture_stage_state(0, D3DTSS_COLORARG1, D3DTA_TFACTOR);
    quad(0, 0, 8, 8, DIFFUSE);
    // Only colour is compared. Alpha still selects the unbound texture.
    EXPECT_EQ(pixel(4, 4) & 0xFFFFFF, FACTOR & 0xFFFFFF);
}

TEST_F(GlStageTest, AlphaDisabledWithColourEnabledKeepsCurrentAlpha) {
    // expected() would give alpha 0 for a DISABLE alpha operation, because op has no case for it.
    // The values are therefore checked directly: alpha stays current, which is DIFFUSE's 0xCC, and
    // colour is the texel's.
    std::vector<Stage> st = {{D3DTOP_SELECTARG1, T, D, D, D3DTOP_DISABLE, T, D, D, C}};
    uint32_t got = draw(st);
    EXPECT_EQ(got >> 24, DIFFUSE >> 24);
    EXPECT_EQ(got & 0xFFFFFF, TEXEL & 0xFFFFFF);
}

}  // namespace
}  // namespace gfx::test
