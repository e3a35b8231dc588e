// Vertex shaders from token streams: every instruction against hand-computed values,
// version 1.1 conversion, the material fragments against the same maths on the CPU,
// and validation of malformed streams.
#include "gl_fixture.h"
#include "vs_tokens.h"

#include <array>
#include <cmath>

namespace gfx::test {
namespace {

using V4 = std::array<float, 4>;

// Constants the cases read.
const float CONSTS[][4] = {
    {0.25f, 0.5f, 0.75f, 1.0f},    // c20
    {0.5f, 0.25f, 0.125f, 2.0f},   // c21
    {4.0f, 0.0625f, -0.5f, 0.3f},  // c22
    {1.5f, 0.8f, 3.0f, -2.0f},     // c23
    {0.5f, 0.5f, 0.0f, 2.0f},      // c24
    {1, 0, 0, 0}, {0, 0, 0, 0.5f}, {0, 1, 0, 0}, {0.5f, 0, 0, 0.5f},  // c25..c28
};

struct PointVertex { float x, y, z; };  // FVF XYZ: v0 only

// Fixture for the shader tests: every case draws through the programmable path with depth testing
// off and with constants c0..c3 and c20..c28 already loaded.
class GlShaderTest : public GlTest {
protected:
    // Stage 0's colour op is disabled so the pixel shows the vertex colour oD0 unchanged, and
    // ZENABLE is off so each point lands whatever its depth.
    void SetUp() override {
        GlTest::SetUp();
        dev->set_render_state(D3DRS_ZENABLE, 0);
        dev->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_DISABLE);
        // c0..c3 hold the matrix the position transform reads, as the material test shows;
        // identity keeps the point (0, 0, 0.5) at clip (0, 0), the centre pixel.
        const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        dev->set_vertex_shader_constant_f(0, id, 4);
        // Nine registers from CONSTS go to c20..c28, so the row comments on CONSTS name the
        // registers the cases use.
        dev->set_vertex_shader_constant_f(20, &CONSTS[0][0], 9);
    }
    // Runs the stream on one point at the centre pixel; returns its colour (oD0).
    uint32_t run(const std::vector<uint32_t>& tokens) {
        // Black is cleared each time, so the pixel read back comes only from this shader.
        clear(0xFF000000);
        VertexShader* vs = nullptr;
        // No length is passed, so creation finds the stream's end by its end token.
        Result r = dev->create_vertex_shader(tokens.data(), &vs);
        EXPECT_EQ(r, D3D_OK);
        // When creation fails the draw is skipped and 0 is returned; the EXPECT_EQ above has
        // already recorded the failure.
        if (!vs) return 0;
        dev->set_vertex_shader(vs);
        dev->set_fvf(D3DFVF_XYZ);
        PointVertex p{0, 0, 0.5f};
        EXPECT_EQ(dev->draw_primitive_up(D3DPT_POINTLIST, 1, &p, sizeof p), D3D_OK);
        // Unbinding before release leaves the device on the fixed-function path for whatever runs
        // next.
        dev->set_vertex_shader(nullptr);
        vs->release();
        // An empty program error means the program built for this draw compiled and linked.
        EXPECT_TRUE(dev->last_program_error().empty()) << dev->last_program_error();
        // On the 64-pixel target, clip x = 0 maps to (1 + 0) * 32 = 32, and likewise for y.
        return pixel(32, 32);
    }
};

// Each channel is clamped to [0, 1], then scaled and rounded into ARGB. For example, {0.25, 0.5,
// 0.75, 1} gives 64, 128 (lround takes 127.5 up), 191 and 255, which is 0xFF4080BF.
uint32_t color_of(V4 v) {
    auto b = [](float f) { return uint32_t(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
    return b(v[3]) << 24 | b(v[0]) << 16 | b(v[1]) << 8 | b(v[2]);
}

struct AluCase {
    const char* name;
    uint32_t opcode;
    std::vector<uint32_t> params;  // destination r0 (or as given) and sources
    V4 want;
    bool v11 = true;               // also valid in version 1.1
};

// Builds a source token for constant register n, with an optional swizzle and modifier.
uint32_t c(uint32_t n, uint32_t swz = SW_ID, uint32_t mod = 0) { return src(R_CONST, n, swz, mod); }
const uint32_t R0 = dst(R_TEMP, 0);

// Expected values are worked by hand from CONSTS, and color_of clamps anything outside [0, 1]. For
// mad, c20 * c21 + c21.x gives 0.25*0.5+0.5 = 0.625 in x and 1*2+0.5 = 2.5 in w, which is shown as
// 1. For dp4, c20·c22 = 1 + 0.03125 - 0.375 + 0.3 = 0.95625.
std::vector<AluCase> alu_cases() {
    return {
        {"mov", 1, {R0, c(20)}, {0.25f, 0.5f, 0.75f, 1}},
        {"add -", 2, {R0, c(20), c(21, SW_ID, 1)}, {0, 0.25f, 0.625f, 0}},
        {"sub", 3, {R0, c(20), c(21)}, {0, 0.25f, 0.625f, 0}},
        {"mad", 4, {R0, c(20), c(21), c(21, SW_X)}, {0.625f, 0.625f, 0.59375f, 1}},
        {"mul", 5, {R0, c(20), c(21)}, {0.125f, 0.125f, 0.09375f, 1}},
        {"rcp", 6, {R0, c(22, SW_X)}, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"rsq", 7, {R0, c(22, SW_X)}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"dp3", 8, {R0, c(20), c(21)}, {0.34375f, 0.34375f, 0.34375f, 0.34375f}},
        {"dp4", 9, {R0, c(20), c(22)}, {0.95625f, 0.95625f, 0.95625f, 0.95625f}},
        {"min", 10, {R0, c(20), c(21)}, {0.25f, 0.25f, 0.125f, 1}},
        {"max", 11, {R0, c(20), c(21)}, {0.5f, 0.5f, 0.75f, 1}},
        {"slt", 12, {R0, c(20), c(21)}, {1, 0, 0, 1}},
        {"sge", 13, {R0, c(20), c(21)}, {0, 1, 1, 0}},
        {"exp", 14, {R0, c(22, SW_Z)}, {0.70711f, 0.70711f, 0.70711f, 0.70711f}},
        {"log", 15, {R0, c(23, SW_X)}, {0.58496f, 0.58496f, 0.58496f, 0.58496f}},
        {"lit", 16, {R0, c(24)}, {1, 0.5f, 0.25f, 1}},
        {"dst", 17, {R0, c(20), c(21)}, {1, 0.125f, 0.75f, 1}},
        {"lrp", 18, {R0, c(20, SW_X), c(20), c(21)}, {0.4375f, 0.3125f, 0.28125f, 1}, false},
        {"frc", 19, {dst(R_TEMP, 0, 3), c(23)}, {0.5f, 0.8f, 0, 0}},
        {"m4x4", 20, {R0, c(20), c(25)}, {0.25f, 0.5f, 0.5f, 0.625f}},
        {"m4x3", 21, {dst(R_TEMP, 0, 7), c(20), c(25)}, {0.25f, 0.5f, 0.5f, 0}},
        {"m3x3", 23, {dst(R_TEMP, 0, 7), c(20), c(25)}, {0.25f, 0, 0.5f, 0}},
        {"m3x2", 24, {dst(R_TEMP, 0, 3), c(20), c(25)}, {0.25f, 0, 0, 0}},
        {"pow", 32, {R0, c(20, SW_Y), c(23, SW_Z)}, {0.125f, 0.125f, 0.125f, 0.125f}, false},
        {"crs", 33, {dst(R_TEMP, 0, 7), c(21), c(20)}, {0.125f, 0, 0.1875f, 0}, false},
        {"sgn", 34, {R0, c(22), src(R_TEMP, 1), src(R_TEMP, 2)}, {1, 1, 0, 1}, false},
        {"abs", 35, {R0, c(22, SW_ID)}, {1, 0.0625f, 0.5f, 0.3f}, false},
        {"nrm", 36, {R0, c(20)}, {0.26726f, 0.53452f, 0.80178f, 1}, false},
        {"sincos", 37, {dst(R_TEMP, 0, 3), c(22, SW_W), c(20), c(21)}, {0.95534f, 0.29552f, 0, 0}, false},
        {"expp 2.0", 78, {R0, c(22, SW_Z)}, {0.70711f, 0.70711f, 0.70711f, 0.70711f}, false},
        {"logp", 79, {R0, c(23, SW_X)}, {0.58496f, 0.58496f, 0.58496f, 0.58496f}},
        {"swizzle and negate", 1, {R0, c(22, SW_Z, 1)}, {0.5f, 0.5f, 0.5f, 0.5f}},
        {"write mask", 1, {dst(R_TEMP, 0, 0x5), c(20)}, {0.25f, 0, 0.75f, 0}},
        {"saturate", 1, {dst(R_TEMP, 0, 0xF, true), c(22)}, {1, 0.0625f, 0, 0.3f}},
    };
}

// Emits the declaration and the position transform, then the case's instruction as raw tokens,
// then a mov of r0 into oD0 so the result becomes the pixel colour.
std::vector<uint32_t> alu_shader(const AluCase& a, bool v2) {
    Tokens t(v2);
    t.dcl(0, 0, 0).transform();
    // Version 2 carries the parameter count in bits 24 and up of the opcode token; mad's four
    // parameters give 4 | 4 << 24. Version 1.1 leaves those bits clear.
    t.t.push_back(a.opcode | (v2 ? uint32_t(a.params.size()) << 24 : 0));
    t.t.insert(t.t.end(), a.params.begin(), a.params.end());
    t.op(1, {dst(R_ATTR, 0), src(R_TEMP, 0)});
    return t.end();
}

// Runs every case, including those marked v11 = false.
TEST_F(GlShaderTest, InstructionsVersion2) {
    for (const AluCase& a : alu_cases())
        EXPECT_TRUE(near_color(run(alu_shader(a, true)), color_of(a.want), 1)) << a.name;
}

TEST_F(GlShaderTest, InstructionsVersion1ThroughTheConversion) {
    // The stream is built as version 2 and then converted with to_vs11; cases that exist only in
    // version 2 are skipped.
    for (const AluCase& a : alu_cases()) {
        if (!a.v11) continue;
        EXPECT_TRUE(near_color(run(to_vs11(alu_shader(a, true))), color_of(a.want), 1)) << a.name;
    }
    // expp has its own meaning in version 1.1: (2^floor, fraction, 2^x, 1).
    AluCase expp{"expp 1.1", 78, {R0, c(23, SW_X)}, {1, 0.5f, 1, 1}};
    // Built directly as version 1.1 because conversion would carry the version 2 meaning. With
    // c23.x = 1.5 the result is 2^1 = 2 (clamped to 1), 0.5, 2^1.5 (clamped to 1), 1.
    EXPECT_TRUE(near_color(run(alu_shader(expp, false)), color_of(expp.want), 1));
}

TEST_F(GlShaderTest, RelativeAddressingAndDefinitions) {
    // mova a0.x, 1.5 (rounds to 2); r0 = c[a0.x + 20] = c22.
    Tokens t;
    t.dcl(0, 0, 0).transform();
    // Opcode 46 writes a0.x from c23.x = 1.5.
    t.op(46, {dst(R_ADDR, 0, 1), c(23, SW_X)});
    // Bit 13 marks the read as relative, and in version 2 the extra token after it goes with that
    // relative read. The colour comes out as c22 clamped: 1, 0.0625, 0, 0.3.
    t.op(1, {R0, src(R_CONST, 20) | 1u << 13, 0xB0000000u});
    t.op(1, {dst(R_ATTR, 0), src(R_TEMP, 0)});
    EXPECT_TRUE(near_color(run(t.end()), color_of({4, 0.0625f, -0.5f, 0.3f}), 1));
    // Version 1.1: mov to a0.x, and relative reads without the extra token.
    Tokens u(false);
    u.dcl(0, 0, 0).transform();
    u.op(1, {dst(R_ADDR, 0, 1), c(23, SW_X)});
    // A plain mov of 1.5 also leaves a0.x = 2 here, since the read of c[19 + a0.x] gives c21.
    u.op(1, {R0, src(R_CONST, 19) | 1u << 13});
    u.op(1, {dst(R_ATTR, 0), src(R_TEMP, 0)});
    EXPECT_TRUE(near_color(run(u.end()), color_of({0.5f, 0.25f, 0.125f, 2}), 1));
    // Reads outside the constants give zero.
    Tokens o;
    o.dcl(0, 0, 0).transform();
    // a0.x = c23.w = -2, so c[0 - 2] is out of range and reads zero; adding c24.x gives 0.5 in
    // every channel.
    o.op(46, {dst(R_ADDR, 0, 1), c(23, SW_W)});
    o.op(2, {R0, src(R_CONST, 0) | 1u << 13, 0xB0000000u, c(24, SW_X)});
    o.op(1, {dst(R_ATTR, 0), src(R_TEMP, 0)});
    EXPECT_TRUE(near_color(run(o.end()), color_of({0.5f, 0.5f, 0.5f, 0.5f}), 1));
    // A def wins over the constant set through the device.
    Tokens d;
    // The def sets c20 inside the stream, and the expected colour shows it replacing the 0.25,
    // 0.5, 0.75, 1 loaded in SetUp.
    d.dcl(0, 0, 0).def(20, 0.1f, 0.2f, 0.3f, 0.4f).transform();
    d.op(1, {dst(R_ATTR, 0), c(20)});
    EXPECT_TRUE(near_color(run(d.end()), color_of({0.1f, 0.2f, 0.3f, 0.4f}), 1));
}

// ---- the material fragments against the CPU ----

struct MeshVertex { float x, y, z, nx, ny, nz, u, v; };  // FVF 0x112

// r[c] = Σ v[i] * m[4i + c], so translation sits in m[12] and m[13].
V4 mul_row(const float* v, const float* m) {  // row vector times row-major matrix
    V4 r{};
    for (int c = 0; c < 4; ++c) r[c] = v[0] * m[c] + v[1] * m[4 + c] + v[2] * m[8 + c] + v[3] * m[12 + c];
    return r;
}

TEST_F(GlShaderTest, MaterialFragmentsMatchTheirMaths) {
    // Position "Transform", Color 0 "Diffuse", Point size "Absolute", drawn as points.
    Tokens t;
    t.header().transform();
    t.op(2, {R0, c(14), src(R_INPUT, 0, SW_ID, 1)});              // r0 = c14 - v0
    t.op(8, {dst(R_TEMP, 1), src(R_TEMP, 0), src(R_TEMP, 0)});     // normalise r0
    // rsq of |r0|² (from the dp3 above) gives 1/|r0|, which the mul below applies to r0.
    t.op(7, {dst(R_TEMP, 1), src(R_TEMP, 1, SW_X)});
    t.op(5, {R0, src(R_TEMP, 0), src(R_TEMP, 1)});
    t.op(8, {dst(R_TEMP, 2), src(R_TEMP, 0), src(R_INPUT, 2)});    // dot3(r0, v2)
    t.op(5, {dst(R_ATTR, 0), src(R_TEMP, 2), c(15)});              // * c15
    t.op(1, {dst(R_RAST, 2, 1), c(12, SW_X)});                     // oPts = c12.x
    auto tokens = t.end();
    VertexShader* vs = nullptr;
    // ASSERT rather than EXPECT, because everything after this uses vs.
    ASSERT_EQ(dev->create_vertex_shader(tokens.data(), &vs), D3D_OK);

    // World*view*projection: scale 0.5, translate (0.1, -0.2); transposed into c0..c3.
    const float wvp[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0.1f, -0.2f, 0, 1};
    // The shader reads the matrix transposed relative to mul_row's row-vector convention, so the
    // CPU check below uses wvp as it stands.
    float tr[16];
    for (int r = 0; r < 4; ++r)
        for (int col = 0; col < 4; ++col) tr[r * 4 + col] = wvp[col * 4 + r];
    dev->set_vertex_shader_constant_f(0, tr, 4);
    const float light[8] = {2, 3, -4, 1, 0.9f, 0.6f, 0.3f, 1};  // c14 position, c15 colour
    dev->set_vertex_shader_constant_f(14, light, 2);
    // A point size of 1 makes each vertex light exactly one pixel, which the loop below looks up.
    const float psize[4] = {1, 0, 0, 0};
    dev->set_vertex_shader_constant_f(12, psize, 1);
    dev->set_vertex_shader(vs);
    // 0x112 is position, normal and one 2D texture coordinate, which is the 32-byte layout of
    // MeshVertex.
    dev->set_fvf(0x112);
    clear(0xFF000000);
    std::vector<MeshVertex> pts = {{-1, -1, 0, 0, 0, -1, 0, 0}, {1, 1, 0.5f, 0.6f, 0, -0.8f, 0, 0},
                                   {0.5f, -0.5f, 0, 0, 1, 0, 0, 0}, {-0.5f, 0.8f, 0.2f, 0.7f, 0.7f, 0, 0, 0}};
    // Through a default-pool vertex buffer, as meshes draw.
    VertexBuffer* vb = nullptr;
    ASSERT_EQ(dev->create_vertex_buffer(uint32_t(pts.size() * sizeof(MeshVertex)), D3DUSAGE_WRITEONLY, 0x112,
                                        D3DPOOL_DEFAULT, &vb), D3D_OK);
    void* data = nullptr;
    // Offset 0 and size 0 lock the whole buffer; DISCARD suits a write-only, default-pool buffer.
    ASSERT_EQ(vb->lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    std::memcpy(data, pts.data(), pts.size() * sizeof(MeshVertex));
    vb->unlock();
    dev->set_stream_source(0, vb, 0, sizeof(MeshVertex));
    ASSERT_EQ(dev->draw_primitive(D3DPT_POINTLIST, 0, uint32_t(pts.size())), D3D_OK);
    auto px = pixels();
    for (const MeshVertex& v : pts) {
        float p[4] = {v.x, v.y, v.z, 1};
        V4 clip = mul_row(p, wvp);
        // Screen position comes from the CPU transform. For the first point (-1, -1, 0), clip is
        // (-0.4, -0.7) with w = 1, so sx = round(0.6 * 32) = 19 and sy = round(1.7 * 32) = 54.
        int sx = int(std::lround((1 + clip[0] / clip[3]) * 32)), sy = int(std::lround((1 - clip[1] / clip[3]) * 32));
        float d[3] = {light[0] - v.x, light[1] - v.y, light[2] - v.z};
        float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // The unnormalised direction is dotted with the normal and then divided by its length. For
        // the first point, d = (3, 4, -4) and the normal is (0, 0, -1), giving 4/√41 ≈ 0.625;
        // negative dots become black through color_of's clamp.
        float dot = (d[0] * v.nx + d[1] * v.ny + d[2] * v.nz) / len;
        V4 want{dot * light[4], dot * light[5], dot * light[6], dot * light[7]};
        EXPECT_TRUE(near_color(px[size_t(sy) * width + sx], color_of(want), 1)) << sx << "," << sy;
    }
    dev->set_vertex_shader(nullptr);
    vs->release();
    vb->release();
}

TEST_F(GlShaderTest, TexcoordFogAndSpecularOutputs) {
    // oT0.xy = v1 * c10.xy + c10.zw sampled from a 256-texel ramp; oFog linear; oD1.
    Texture* ramp = make_texture(256, 1, [](uint32_t x, uint32_t) { return 0xFF000000u | x << 16; });
    Tokens t;
    t.header().transform();
    t.op(4, {dst(R_TEX, 0, 3), src(R_INPUT, 1), c(10), c(10, 0xEE)});  // .zwzw
    // c3 is still identity's last row (0, 0, 0, 1) from SetUp, so r0.x = w = 1.
    t.op(9, {dst(R_TEMP, 0, 1), src(R_INPUT, 0), c(3)});
    // fog = r0.x * c12.y + c12.z = 1 * 0.5 + 0.25.
    t.op(4, {dst(R_RAST, 1, 1), src(R_TEMP, 0, SW_X), c(12, SW_Y), c(12, SW_Z)});
    t.op(1, {dst(R_ATTR, 0), c(8)});
    t.op(1, {dst(R_ATTR, 1), c(9)});
    auto tokens = t.end();
    VertexShader* vs = nullptr;
    ASSERT_EQ(dev->create_vertex_shader(tokens.data(), &vs), D3D_OK);
    // The values fill c8..c10: diffuse grey, specular blue, and the texcoord scale and offset.
    const float k[] = {0.5f, 0.5f, 0.5f, 1, /*c9*/ 0, 0, 1, 1, /*c10*/ 0.5f, 1, 0.25f, 0};
    dev->set_vertex_shader_constant_f(8, k, 3);
    const float fog[4] = {1, 0.5f, 0.25f, 0};  // fog = w * 0.5 + 0.25 = 0.75
    dev->set_vertex_shader_constant_f(12, fog, 1);
    dev->set_vertex_shader(vs);
    dev->set_texture(0, ramp);
    dev->set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    dev->set_texture_stage_state(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    dev->set_fvf(0x112);
    MeshVertex v{0, 0, 0.5f, 0, 0, 1, 0.5f, 0.5f};  // u = 0.5 * 0.5 + 0.25 = 0.5 -> texel 128
    clear(0xFF000000);
    ASSERT_EQ(dev->draw_primitive_up(D3DPT_POINTLIST, 1, &v, sizeof v), D3D_OK);
    // Alpha is masked off so only the sampled red is compared.
    EXPECT_EQ(pixel(32, 32) & 0xFFFFFF, 128u << 16);
    dev->set_texture_stage_state(0, D3DTSS_COLORARG1, D3DTA_SPECULAR);
    clear(0xFF000000);
    dev->draw_primitive_up(D3DPT_POINTLIST, 1, &v, sizeof v);
    EXPECT_EQ(pixel(32, 32) & 0xFFFFFF, 0x0000FFu);
    dev->set_texture_stage_state(0, D3DTSS_COLORARG1, D3DTA_DIFFUSE);
    // With the fog factor 0.75, red is 0.75 * 0.5 + 0.25 * 1 = 0.625 and green and blue are 0.375.
    // Those round to about 0x9F and 0x60, within the tolerance of 1.
    dev->set_render_state(D3DRS_FOGENABLE, 1);
    dev->set_render_state(D3DRS_FOGCOLOR, 0x00FF0000);
    clear(0xFF000000);
    dev->draw_primitive_up(D3DPT_POINTLIST, 1, &v, sizeof v);
    // 0.75 * 0.5 + 0.25 * (1, 0, 0)
    EXPECT_TRUE(near_color(pixel(32, 32), 0xFFA06060, 1));
    dev->set_vertex_shader(nullptr);
    vs->release();
    ramp->release();
}

// ---- validation ----

TEST_F(GlShaderTest, MalformedStreamsFailCleanly) {
    // A valid declaration and transform with no end token; each bad case appends to it.
    auto good = [] { Tokens t; t.dcl(0, 0, 0).transform(); return t; };
    std::vector<std::pair<const char*, std::vector<uint32_t>>> bad;
    bad.push_back({"pixel shader version", [] { auto v = Tokens().end(); v[0] = 0xFFFF0200u; return v; }()});
    bad.push_back({"no oPos", [] { Tokens t; t.dcl(0, 0, 0); return t.end(); }()});
    bad.push_back({"unknown opcode", [&] { auto t = good(); t.op(99, {R0, c(0)}); return t.end(); }()});
    bad.push_back({"2.0 op in 1.1", [] { Tokens t(false); t.dcl(0, 0, 0).transform(); t.op(35, {R0, c(0)}); return t.end(); }()});
    bad.push_back({"undeclared input", [&] { auto t = good(); t.op(1, {R0, src(R_INPUT, 5)}); return t.end(); }()});
    bad.push_back({"temp r12", [&] { auto t = good(); t.op(1, {dst(R_TEMP, 12), c(0)}); return t.end(); }()});
    bad.push_back({"write to input", [&] { auto t = good(); t.op(1, {dst(R_INPUT, 0), c(0)}); return t.end(); }()});
    // The opcode token claims three parameters but only two follow before end().
    bad.push_back({"length mismatch", [&] { auto t = good(); t.t.push_back(1u | 3u << 24); t.t.push_back(R0); t.t.push_back(c(0)); return t.end(); }()});
    bad.push_back({"relative temp", [&] { auto t = good(); t.op(1, {R0, src(R_TEMP, 0) | 1u << 13, 0xB0000000u}); return t.end(); }()});
    // The comment token claims 1000 payload DWORDs, far past the stream, and no end token is
    // added.
    bad.push_back({"comment past end", [&] { auto t = good(); t.t.push_back(0xFFFEu | 1000u << 16); return t.t; }()});
    for (auto& [name, tokens] : bad) {
        // A non-null sentinel shows that a failed creation writes nullptr back.
        VertexShader* vs = reinterpret_cast<VertexShader*>(8);
        EXPECT_EQ(dev->create_vertex_shader(tokens.data(), &vs, tokens.size()), D3DERR_INVALIDCALL) << name;
        EXPECT_EQ(vs, nullptr) << name;
    }
    // A stream without its end token is refused within the limit.
    auto t = good().t;
    VertexShader* vs = nullptr;
    EXPECT_EQ(dev->create_vertex_shader(t.data(), &vs, t.size()), D3DERR_INVALIDCALL);
    EXPECT_EQ(dev->create_vertex_shader(nullptr, &vs), D3DERR_INVALIDCALL);
    // Comments are skipped.
    auto ok = good();
    // A comment token with length 2, followed by its two payload DWORDs.
    ok.t.push_back(0xFFFEu | 2u << 16);
    ok.t.push_back(0x12345678);
    ok.t.push_back(0x9ABCDEF0);
    auto stream = ok.end();
    EXPECT_EQ(dev->create_vertex_shader(stream.data(), &vs, stream.size()), D3D_OK);
    ASSERT_NE(vs, nullptr);
    // The shader keeps the whole stream, including the comment and the end token.
    EXPECT_EQ(vs->tokens().size(), stream.size());
    vs->release();
}

TEST_F(GlShaderTest, ProgramsAreCachedByState) {
    Tokens t;
    t.dcl(0, 0, 0).transform();
    t.op(1, {dst(R_ATTR, 0), c(20)});
    auto tokens = t.end();
    // The first run creates and draws once, setting the baseline for the build counter.
    run(tokens);
    uint64_t builds = dev->program_builds();
    VertexShader* vs = nullptr;
    // The same tokens in a new shader object cost exactly one further build.
    dev->create_vertex_shader(tokens.data(), &vs);
    dev->set_vertex_shader(vs);
    PointVertex p{0, 0, 0.5f};
    dev->draw_primitive_up(D3DPT_POINTLIST, 1, &p, sizeof p);
    uint64_t with_new_shader = dev->program_builds();
    EXPECT_EQ(with_new_shader, builds + 1);  // a new shader object: one new program
    for (int i = 0; i < 5; ++i) {
        // Toggling blending between draws adds no builds, because that state is not part of the
        // program's cache key.
        dev->set_render_state(D3DRS_ALPHABLENDENABLE, i & 1);  // not part of the program
        dev->draw_primitive_up(D3DPT_POINTLIST, 1, &p, sizeof p);
    }
    EXPECT_EQ(dev->program_builds(), with_new_shader);
    dev->set_vertex_shader(nullptr);
    vs->release();
}

}  // namespace
}  // namespace gfx::test
