// Building vertex shader token streams in tests.
#pragma once
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace gfx::test {

// The register type is split across bits 28-30 and, from bit 3 up, bit 11 onward. All the types
// here are below 8, so only bits 28-30 are used.
enum : uint32_t { R_TEMP = 0, R_INPUT = 1, R_CONST = 2, R_ADDR = 3, R_RAST = 4, R_ATTR = 5, R_TEX = 6 };
// Two bits per component, x lowest: 0xE4 is 11 10 01 00, which is x, y, z, w; 0x55 is y in all
// four.
constexpr uint32_t SW_X = 0x00, SW_Y = 0x55, SW_Z = 0xAA, SW_W = 0xFF, SW_ID = 0xE4;

constexpr uint32_t dst(uint32_t type, uint32_t reg, uint32_t mask = 0xF, bool sat = false) {
    // Bit 31 set, write mask in bits 16-19, saturate in bit 20, register number in the low bits.
    return 0x80000000u | (type & 7) << 28 | (type >> 3) << 11 | mask << 16 | (sat ? 1u << 20 : 0) | reg;
}
constexpr uint32_t src(uint32_t type, uint32_t reg, uint32_t swz = SW_ID, uint32_t mod = 0) {
    // Swizzle in bits 16-23, modifier from bit 24.
    return 0x80000000u | (type & 7) << 28 | (type >> 3) << 11 | swz << 16 | mod << 24 | reg;
}
inline uint32_t fbits(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; }

struct Tokens {
    std::vector<uint32_t> t;
    bool v2;
    // The version token always comes first: 2.0 or 1.1.
    explicit Tokens(bool version2 = true) : v2(version2) { t.push_back(v2 ? 0xFFFE0200u : 0xFFFE0101u); }
    // An instruction with its parameter tokens; version 2.0 streams carry the length.
    Tokens& op(uint32_t opcode, std::initializer_list<uint32_t> params) {
        // For 2.0 the parameter count goes in bits 24 and up. def, for example, has five
        // parameters, which gives 0x05000051.
        t.push_back(opcode | (v2 ? uint32_t(params.size()) << 24 : 0));
        t.insert(t.end(), params);
        return *this;
    }
    Tokens& dcl(uint32_t usage, uint32_t index, uint32_t reg) {
        // Opcode 31 declares an input: usage in the low bits, usage index from bit 16.
        return op(31, {0x80000000u | index << 16 | usage, dst(R_INPUT, reg)});
    }
    Tokens& def(uint32_t reg, float x, float y, float z, float w) {
        return op(81, {dst(R_CONST, reg), fbits(x), fbits(y), fbits(z), fbits(w)});
    }
    // The usual header: v0 position, v1 texcoord, v2 normal, c64 = (0, 0.5, 1, 0).
    Tokens& header() {
        dcl(0, 0, 0).dcl(5, 0, 1).dcl(3, 0, 2);
        return def(64, 0, 0.5f, 1, 0);
    }
    // oPos = v0 * (c0..c3) as four dp4.
    Tokens& transform() {
        // Opcode 9 with write mask 1 << i sets only component i of oPos.
        for (uint32_t i = 0; i < 4; ++i) op(9, {dst(R_RAST, 0, 1u << i), src(R_INPUT, 0), src(R_CONST, i)});
        return *this;
    }
    // Appends the end token and returns a copy. The builder keeps its tokens.
    std::vector<uint32_t> end() {
        t.push_back(0x0000FFFFu);
        return t;
    }
};

// The start-up conversion to version 1.1: length fields cleared, parameters kept.
inline std::vector<uint32_t> to_vs11(const std::vector<uint32_t>& in) {
    std::vector<uint32_t> out{0xFFFE0101u};
    size_t i = 1;
    // Walks the stream instruction by instruction, using each length field, and stops at a token
    // whose low 16 bits are 0xFFFF.
    while (i < in.size() && (in[i] & 0xFFFF) != 0xFFFF) {
        uint32_t ins = in[i++];
        uint32_t n = (ins >> 24) & 0xF;
        // Bits 24-27, the length, are cleared, and the n parameter tokens are copied unchanged.
        out.push_back(ins & ~0x0F000000u);
        for (uint32_t k = 0; k < n; ++k) out.push_back(in[i++]);
    }
    out.push_back(0x0000FFFFu);
    return out;
}

}  // namespace gfx::test
