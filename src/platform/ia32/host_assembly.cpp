/*
 * Renders a Row's assembly template as text. assembly walks the template, copying characters and
 * replacing each {name} through operand, which names registers at the row's width and prints
 * memory operands in brackets. memory follows encode's rules, so a zero displacement appears
 * exactly where encode writes one.
 */
#include "platform/ia32/host_assembly.h"

#include <cstdio>

namespace host_patterns {

namespace {

const char* const kReg64[16] = {"rax", "rcx", "rdx", "rbx", "rsp", "rbp", "rsi", "rdi",
                                "r8",  "r9",  "r10", "r11", "r12", "r13", "r14", "r15"};
const char* const kReg32[16] = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi",
                                "r8d", "r9d", "r10d", "r11d", "r12d", "r13d", "r14d", "r15d"};
const char* const kReg16[16] = {"ax",  "cx",  "dx",   "bx",   "sp",   "bp",   "si",   "di",
                                "r8w", "r9w", "r10w", "r11w", "r12w", "r13w", "r14w", "r15w"};

std::string hex(uint64_t v) {
    char b[24];
    std::snprintf(b, sizeof b, "0x%llx", static_cast<unsigned long long>(v));
    return b;
}

std::string reg_name(uint8_t r, int bits) {
    // r & 15 keeps the index inside the 16-entry tables. Widths other than 64 and 16 give the
    // 32-bit name.
    return (bits == 64 ? kReg64 : bits == 16 ? kReg16 : kReg32)[r & 15];
}

int bits_of(Width w) { return w == Width::Qword ? 64 : w == Width::Word ? 16 : 32; }

std::string memory(const Mem& m) {
    std::string s = "[";
    if (m.base != kNone) s += kReg64[m.base];
    if (m.index != kNone) {
        if (m.base != kNone) s += "+";
        s += kReg64[m.index];
        // scale is a shift count, so 3 prints *8.
        if (m.scale) s += "*" + std::to_string(1 << m.scale);
    }
    // A base that needs a displacement byte shows it even when it is 0.
    const bool shown = m.disp != 0 || m.base == kNone || (m.base & 7) == 5;
    if (shown && (m.base != kNone || m.index != kNone)) s += m.disp < 0 ? "-" : "+";
    // The magnitude is taken in 64 bits, so -2^31 prints as -0x80000000 instead of overflowing.
    if (shown) s += hex(m.disp < 0 ? uint64_t(-int64_t(m.disp)) : uint64_t(m.disp));
    return s + "]";
}

std::string sized(int bits, const Mem& m) {
    const char* name = bits == 80 ? "tword " : bits == 64 ? "qword " : bits == 16 ? "word " : "dword ";
    return name + memory(m);
}

std::string rm_text(const Operands& o, int bits) { return o.rm != kNone ? reg_name(o.rm, bits) : sized(bits, o.m); }

// The guest's own assembly, its memory operand "[...]" (with any size hint inside the
// brackets) replaced by the host's.
std::string guest_text(const std::string& guest, const Operands& o, bool memory_form) {
    const size_t open = guest.find('['), close = guest.rfind(']');
    // Register forms, and guest text without brackets, come back unchanged. Otherwise everything
    // from the first '[' to the last ']' is replaced.
    if (!memory_form || open == std::string::npos || close == std::string::npos) return guest;
    return guest.substr(0, open) + memory(o.m) + guest.substr(close + 1);
}

std::string operand(const std::string& name, const Row& row, const Operands& o, uint64_t target,
                    const std::string& guest) {
    const int bits = bits_of(row.width);
    if (name == "reg") return reg_name(o.reg, bits);
    if (name == "rm") return rm_text(o, bits);
    if (name == "rm32") return rm_text(o, 32);
    if (name == "m") return memory(o.m);
    if (name == "m16") return sized(16, o.m);
    if (name == "m64") return sized(64, o.m);
    if (name == "m80") return sized(80, o.m);
    if (name == "imm") return hex(o.imm);
    if (name == "label") return hex(target);
    if (name == "guest") return guest_text(guest, o, row.form == Form::GuestRm);
    // An unknown name comes back inside its braces, so it stays visible in the text.
    return "{" + name + "}";
}

}  // namespace

std::string assembly(const Row& row, const Operands& o, uint64_t target, const std::string& guest) {
    std::string out;
    for (const char* p = row.assembly; *p;) {
        // A '{' with no later '}' is copied as an ordinary character.
        const char* close = *p == '{' ? std::strchr(p, '}') : nullptr;
        if (!close) {
            out += *p++;
            continue;
        }
        // The name is the text between the braces: {rm32} gives rm32.
        out += operand(std::string(p + 1, close), row, o, target, guest);
        p = close + 1;
    }
    return out;
}

}  // namespace host_patterns
