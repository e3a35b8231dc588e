// Writing a row of host_patterns.h with its operands, and reading it back as assembly.
#pragma once
#include "platform/ia32/host_patterns.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace host_patterns {

// The longest instruction encode writes.
inline constexpr unsigned kMaxInstruction = 15;

// Writes the row's instruction at `at` (a jump's distance as 0, set once its label is
// placed); returns its length.
__attribute__((always_inline)) inline unsigned encode(uint8_t* at, const Row& row, const Operands& o) {
    unsigned k = 0;
    if (row.form == Form::Guest) {
        at[0] = o.guest[0];
        at[1] = o.guest[1];
        return 2;
    }
    const bool modrm = row.form == Form::RegRm || row.form == Form::ExtRm || row.form == Form::GuestRm;
    if (row.width == Width::Word) at[k++] = 0x66;
    if (row.form != Form::Fixed && row.form != Form::Rel32) {
        const uint8_t reg = row.form == Form::RegRm ? o.reg : 0;
        const uint8_t base = row.form == Form::PlusReg ? o.reg : o.rm != kNone ? o.rm : o.m.base;
        const uint8_t index = modrm && o.rm == kNone ? o.m.index : kNone;
        const uint8_t rex = uint8_t(0x40 | (row.width == Width::Qword ? 8 : 0) | (reg & 8 ? 4 : 0) |
                                    (index != kNone && (index & 8) ? 2 : 0) | (base != kNone && (base & 8) ? 1 : 0));
        if (rex != 0x40) at[k++] = rex;
    }
    if (row.form == Form::GuestRm) {
        at[k++] = o.guest[0];
    } else {
        for (unsigned b = 0; b < row.size; ++b) at[k++] = row.bytes[b];
    }
    if (row.form == Form::PlusReg) at[k - 1] = uint8_t(at[k - 1] | (o.reg & 7));
    if (modrm) {
        const uint8_t field = row.form == Form::RegRm   ? o.reg
                              : row.form == Form::ExtRm ? row.ext
                                                        : uint8_t(o.guest[1] >> 3);
        const uint8_t r = uint8_t((field & 7) << 3);
        const Mem& m = o.m;
        if (o.rm != kNone) {
            at[k++] = uint8_t(0xC0 | r | (o.rm & 7));
        } else if (m.base == kNone) {  // SIB form: [index·s + disp32], never RIP-relative
            at[k++] = uint8_t(0x04 | r);
            at[k++] = uint8_t(m.scale << 6 | (m.index == kNone ? 4 : m.index & 7) << 3 | 5);
            std::memcpy(at + k, &m.disp, 4);
            k += 4;
        } else {
            const uint8_t mod = m.disp == 0 && (m.base & 7) != 5 ? 0 : m.disp >= -128 && m.disp <= 127 ? 1 : 2;
            if (m.index != kNone || (m.base & 7) == 4) {
                at[k++] = uint8_t(mod << 6 | r | 4);
                at[k++] = uint8_t(m.scale << 6 | (m.index == kNone ? 4 : m.index & 7) << 3 | (m.base & 7));
            } else {
                at[k++] = uint8_t(mod << 6 | r | (m.base & 7));
            }
            if (mod == 1) at[k++] = uint8_t(int8_t(m.disp));
            if (mod == 2) {
                std::memcpy(at + k, &m.disp, 4);
                k += 4;
            }
        }
    }
    if (row.form == Form::Rel32) {
        std::memset(at + k, 0, 4);
        return k + 4;
    }
    const unsigned n = imm_size(row.imm);
    std::memcpy(at + k, &o.imm, n);  // the host is little-endian
    return k + n;
}

// The row's assembly with its operands: `target` is a jump's target, `guest` the guest
// instruction's assembly for rows copied from the guest.
std::string assembly(const Row& row, const Operands& o, uint64_t target = 0, const std::string& guest = "");

}  // namespace host_patterns
