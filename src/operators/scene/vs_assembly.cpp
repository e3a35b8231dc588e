/*
 * Builds a vertex shader token stream by appending instructions to a Stream whose first word is
 * the version token. assemble_vertex_shader declares three inputs, defines c64, then calls one
 * fragment function per VertexShaderBytes field, each switching on its byte and emitting nothing
 * for values it does not handle. Small constexpr helpers pack register type, index, write mask or
 * swizzle and modifiers into parameter words.
 */
#include "operators/scene/vs_assembly.h"

#include <cstring>
#include <initializer_list>

#include "platform/gfx/vs_decode.h"

namespace {

// Opcodes and register types are the decoder's (gfx::VsOpcode, gfx::VsRegType).
using namespace gfx;

// Write masks take one bit per component (x 1, y 2, z 4, w 8); in the swizzles below, 0xE4 lists
// components 3, 2, 1, 0 from the top pair, i.e. x y z w, and 0xEE gives z w z w.
constexpr uint32_t X = 0x1, Y = 0x2, W = 0x8, XY = 0x3, XYZ = 0x7, XYZW = 0xF;
// Swizzles: 2 bits per component.
constexpr uint8_t SW_XYZW = 0xE4, SW_X = 0x00, SW_Y = 0x55, SW_Z = 0xAA, SW_W = 0xFF,
                  SW_ZWZW = 0xEE;

struct Dst {
    uint32_t token;
};
struct Src {
    uint32_t token;
};

// The type's low three bits go to bits 28-30 and its next two to bits 11-12; type 8 sets only bit
// 11.
constexpr uint32_t type_bits(uint32_t type) { return (type & 7) << 28 | (type >> 3 & 3) << 11; }
constexpr Dst dst(uint32_t type, uint32_t reg, uint32_t mask = XYZW) {
    // Bit 31 marks a parameter token; the mask sits at bits 16-19 and the register index in the
    // low bits.
    return {0x80000000u | type_bits(type) | mask << 16 | reg};
}
constexpr Src src(uint32_t type, uint32_t reg, uint8_t swizzle = SW_XYZW) {
    return {0x80000000u | type_bits(type) | uint32_t(swizzle) << 16 | reg};
}
constexpr Src neg(Src s) { return {s.token | 1u << 24}; }

constexpr Dst r(uint32_t n, uint32_t mask = XYZW) { return dst(VSR_TEMP, n, mask); }
constexpr Src rs(uint32_t n, uint8_t swizzle = SW_XYZW) { return src(VSR_TEMP, n, swizzle); }
constexpr Src v(uint32_t n) { return src(VSR_INPUT, n); }
constexpr Src c(uint32_t n, uint8_t swizzle = SW_XYZW) { return src(VSR_CONST, n, swizzle); }
constexpr Dst oPos(uint32_t mask = XYZW) { return dst(VSR_RASTOUT, 0, mask); }
constexpr Dst oFog = dst(VSR_RASTOUT, 1, X);
constexpr Dst oPts = dst(VSR_RASTOUT, 2, X);
constexpr Dst oD(uint32_t n) { return dst(VSR_ATTROUT, n); }
constexpr Dst oT(uint32_t n) { return dst(VSR_OUTPUT, n, XY); }

constexpr uint32_t kLightPosition = 14, kLightColor = 15, kConsts = 64;

class Stream {
public:
    std::vector<uint32_t> tokens{0xFFFE0200u};

    void op(uint32_t opcode, Dst d, std::initializer_list<Src> sources) {
        // Bits 24-27 count the tokens after the instruction token, one destination plus the
        // sources, so a three-source mad gives 4.
        tokens.push_back(opcode | uint32_t(1 + sources.size()) << 24);
        tokens.push_back(d.token);
        for (Src s : sources) tokens.push_back(s.token);
    }
    void dcl(uint32_t usage, uint32_t reg) {
        tokens.push_back(VSO_DCL | 2u << 24);
        tokens.push_back(0x80000000u | usage);
        tokens.push_back(dst(VSR_INPUT, reg).token);
    }
    void def(uint32_t reg, const float (&value)[4]) {
        tokens.push_back(VSO_DEF | 5u << 24);
        tokens.push_back(dst(VSR_CONST, reg).token);
        for (float f : value) {
            uint32_t bits;
            std::memcpy(&bits, &f, 4);
            tokens.push_back(bits);
        }
    }
    // out = p · (c0..c3): one dp4 per component.
    void transform(Dst out_base, Src p) {
        // Clearing bits 16-19 and setting bit 16+i makes each dp4 with c(i) write only component
        // i, so with c0-c3 holding the transposed matrix the four dp4s form the product.
        for (uint32_t i = 0; i < 4; ++i) op(VSO_DP4, {(out_base.token & ~(0xFu << 16)) | (1u << i) << 16}, {p, c(i)});
    }
};

void position(Stream& s, uint8_t value) {
    switch (value) {
    case 0: s.transform(oPos(), v(0)); break;
    case 2:  // enlarge along the normal by c12.w
        s.op(VSO_MOV, r(0), {v(0)});
        s.op(VSO_MAD, r(0, XYZ), {v(2), c(12, SW_W), v(0)});
        s.transform(oPos(), rs(0));
        break;
    case 1:
        s.op(VSO_MOV, oPos(XYZ), {v(0)});
        s.op(VSO_MOV, oPos(W), {c(kConsts, SW_Z)});
        break;
    case 16:  // vertices facing away from the light go to infinity away from it
        s.op(VSO_SUB, r(0), {c(kLightPosition), v(0)});
        s.op(VSO_DP3, r(0, X), {rs(0), v(2)});
        // slt leaves r0 at 1 when r0.x, the facing term, is below c64.x = 0, and at 0 otherwise;
        // the mad then yields v0 for lit vertices and v0 − c14 for the rest.
        s.op(VSO_SLT, r(0), {rs(0, SW_X), c(kConsts, SW_X)});
        s.op(VSO_MAD, r(1), {c(kLightPosition), neg(rs(0)), v(0)});
        s.transform(oPos(), rs(1));
        break;
    default: break;
    }
}

void color(Stream& s, uint8_t value, uint32_t out) {
    switch (value) {
    case 1: s.op(VSO_MOV, oD(out), {c(8)}); break;
    case 2: s.op(VSO_MOV, oD(out), {c(9)}); break;
    case 16:  // diffuse from the light: normalise(c14 − v0) · normal, times its colour
        s.op(VSO_SUB, r(0), {c(kLightPosition), v(0)});
        s.op(VSO_DP3, r(0, W), {rs(0), rs(0)});
        // r0.w becomes one over the distance to the light, which the next mul uses to normalise
        // r0.xyz.
        s.op(VSO_RSQ, r(0, W), {rs(0, SW_W)});
        s.op(VSO_MUL, r(0, XYZ), {rs(0), rs(0, SW_W)});
        s.op(VSO_DP3, r(0, X), {rs(0), v(2)});
        s.op(VSO_MUL, oD(out), {rs(0, SW_X), c(kLightColor)});
        break;
    default: break;
    }
}

void texcoord(Stream& s, uint8_t value, uint32_t out) {
    // Texcoord 0 reads c10 and texcoord 1 reads c11, with .xy as scale and .zw as offset.
    const uint32_t scale_offset = 10 + out;
    switch (value) {
    case 1: s.op(VSO_MOV, oT(out), {v(1)}); break;
    case 2: s.op(VSO_MAD, oT(out), {v(1), c(scale_offset), c(scale_offset, SW_ZWZW)}); break;
    case 3:
    case 4:  // environment mapping from the view-space normal
        s.op(VSO_DP3, r(0, X), {v(2), c(4)});
        s.op(VSO_DP3, r(0, Y), {v(2), c(5)});
        // Value 3 maps the normal from [-1, 1] to [0, 1] with 0.5·n + 0.5; for n.x = −1 the
        // coordinate is 0.
        if (value == 3) s.op(VSO_MAD, oT(out), {rs(0), c(kConsts, SW_Y), c(kConsts, SW_Y)});
        else s.op(VSO_MAD, oT(out), {rs(0), c(scale_offset), c(scale_offset, SW_ZWZW)});
        break;
    default: break;
    }
}

void point_size(Stream& s, uint8_t value) {
    if (value == 1) {
        s.op(VSO_MOV, oPts, {c(12, SW_X)});
    } else if (value == 2) {
        // r0.x is v0 dotted with c3, the clip-space w; dividing c12.x by it shrinks points with
        // distance, so w = 4 with c12.x = 8 gives 2.
        s.op(VSO_DP4, r(0, X), {v(0), c(3)});
        s.op(VSO_RCP, r(0, X), {rs(0, SW_X)});
        s.op(VSO_MUL, oPts, {rs(0, SW_X), c(12, SW_X)});
    }
}

void fog(Stream& s, uint8_t value) {
    if (value != 1) return;
    s.op(VSO_DP4, r(0, X), {v(0), c(3)});
    s.op(VSO_MAD, oFog, {rs(0, SW_X), c(12, SW_Y), c(12, SW_Z)});
}

}  // namespace

// c64 is defined before any fragment because position values 1 and 16 and texcoord value 3 read
// it.
std::vector<uint32_t> assemble_vertex_shader(const VertexShaderBytes& bytes) {
    Stream s;
    s.dcl(0, 0);  // position
    s.dcl(5, 1);  // texcoord
    s.dcl(3, 2);  // normal
    s.def(kConsts, {0.0f, 0.5f, 1.0f, 0.0f});
    position(s, bytes.position);
    color(s, bytes.color0, 0);
    color(s, bytes.color1, 1);
    texcoord(s, bytes.texcoord0, 0);
    texcoord(s, bytes.texcoord1, 1);
    point_size(s, bytes.point_size);
    fog(s, bytes.fog);
    s.tokens.push_back(VSO_END);
    return s.tokens;
}
