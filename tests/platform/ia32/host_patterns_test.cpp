// The translator's rows say what their bytes are: every row, written with sample operands
// as the translator writes it, is read back by objdump (binutils) and must read as the
// row's assembly. x87 instructions copied from the guest must read as the guest listing
// reads them.
#include "platform/ia32/decoder.h"
#include "platform/ia32/host_assembly.h"
#include "platform/ia32/listing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace host_patterns;

namespace {

struct Expected {
    std::string text, what;
};

// Instructions laid end to end from offset 0, with the text each must read as.
struct Assembled {
    std::vector<uint8_t> bytes;
    std::map<size_t, Expected> at;

    void add(const Row& row, const Operands& o, const std::string& guest = "") {
        const size_t start = bytes.size();
        bytes.resize(start + kMaxInstruction);
        const unsigned n = encode(bytes.data() + start, row, o);
        bytes.resize(start + n);
        uint64_t target = 0;
        if (row.form == Form::Rel32) {
            const int32_t distance = 0x40;
            std::memcpy(bytes.data() + start + n - 4, &distance, 4);
            target = start + n + distance;
        }
        at[start] = {assembly(row, o, target, guest), row.assembly};
    }
};

// objdump's reading as this code writes assembly: lower-case sizes without "PTR", ", "
// between operands, no "*1" index scale, st(i) as sti and ST(0) as st0.
std::string normalise(std::string s) {
    static const std::pair<std::regex, const char*> rules[] = {
        {std::regex("\\bBYTE PTR "), "byte "},   {std::regex("\\bWORD PTR "), "word "},
        {std::regex("\\bDWORD PTR "), "dword "}, {std::regex("\\bQWORD PTR "), "qword "},
        {std::regex("\\bTBYTE PTR "), "tword "}, {std::regex("\\*1([\\]+-])"), "$1"},
        {std::regex(","), ", "},                {std::regex("st\\((\\d)\\)"), "st$1"},
        {std::regex("\\bst\\b"), "st0"},         {std::regex("\\s+"), " "},
    };
    for (const auto& [pattern, replacement] : rules) s = std::regex_replace(s, pattern, replacement);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Offset -> text of each instruction objdump reads in the bytes.
std::map<size_t, std::string> objdump(const std::vector<uint8_t>& bytes) {
    std::string path = ::testing::TempDir() + "corvane-host-XXXXXX";
    const int fd = mkstemp(path.data());
    EXPECT_GE(fd, 0);
    if (fd < 0) return {};
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    const std::string command =
        "objdump -D -b binary -m i386:x86-64 -M intel --insn-width=16 '" + path + "' 2>&1";
    std::map<size_t, std::string> out;
    FILE* p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr) << command;
    if (!p) return out;
    static const std::regex line("^\\s*([0-9a-f]+):\\t[0-9a-f ]+\\t(.*)$");
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        std::smatch m;
        if (std::regex_match(s, m, line)) out[std::stoul(m[1], nullptr, 16)] = normalise(m[2]);
    }
    EXPECT_EQ(pclose(p), 0) << command << " failed: is binutils installed?";
    unlink(path.c_str());
    return out;
}

void expect_read_back(const Assembled& a) {
    const std::map<size_t, std::string> read = objdump(a.bytes);
    ASSERT_FALSE(read.empty());
    for (const auto& [offset, want] : a.at) {
        const auto it = read.find(offset);
        ASSERT_NE(it, read.end()) << "no instruction starts at " << offset << ": " << want.what;
        EXPECT_EQ(it->second, want.text) << want.what << " at " << offset;
    }
    // Nothing but the rows: every instruction objdump read starts one of them.
    for (const auto& [offset, text] : read) EXPECT_TRUE(a.at.count(offset)) << text << " at " << offset;
}

constexpr uint64_t kSampleImm[] = {0, 0x3f, 0x7f00, 0x12345678, 0x123456789abcdef0};

// Memory operands of every encoding the translator writes: no displacement, a byte, a
// dword, a base that needs a displacement byte, a scaled index, no base at all.
const Mem kSampleMemory[] = {
    {R15, R11, 0, 0},     {R9, kNone, 0, 0x74},   {R12, kNone, 0, -4}, {RAX, kNone, 0, 0x1000},
    {R13, kNone, 0, 0},   {RCX, RDX, 3, 0x10},    {kNone, RSI, 2, 0x2000},
};

TEST(HostPatterns, EveryRowReadsBackAsItsAssembly) {
    Assembled a;
    for (const Row* row : kAllRows) {
        const std::string text = row->assembly;
        const bool memory_only = text.find("{m") != std::string::npos;
        const bool has_rm = row->form == Form::RegRm || row->form == Form::ExtRm;
        Operands o;
        o.imm = kSampleImm[uint8_t(row->imm)];
        if (!has_rm) {
            for (uint8_t reg : {RBX, R11}) {
                o.reg = reg;
                a.add(*row, o);
                if (row->form != Form::PlusReg) break;
            }
            continue;
        }
        for (uint8_t reg : {RDX, R10}) {
            o.reg = reg;
            if (!memory_only) {
                for (uint8_t rm : {RCX, R11}) {
                    o.rm = rm;
                    a.add(*row, o);
                }
            }
            o.rm = kNone;
            for (const Mem& m : kSampleMemory) {
                o.m = m;
                a.add(*row, o);
            }
        }
    }
    expect_read_back(a);
}

// Every x87 form the guest decoder accepts, copied as the translator copies it: register
// forms byte for byte, memory forms onto the checked operand [R15 + R11].
TEST(HostPatterns, CopiedGuestX87ReadsAsTheGuestListing) {
    Assembled a;
    for (unsigned first = 0xD8; first <= 0xDF; ++first) {
        for (unsigned second = 0; second <= 0xFF; ++second) {
            const bool memory = second < 0xC0;
            if (memory && (second & 0xC7) != 0x04) continue;  // [esp] for each extension
            const uint8_t guest[] = {uint8_t(first), uint8_t(second), 0x24};
            const auto seq = ia32::decode(guest, 0, memory ? 3 : 2);
            if (!seq || seq->ops.empty()) continue;
            const ia32::Op& op = seq->ops[0];
            if (!op.x87 || op.kind == ia32::OpKind::Invalid) continue;
            if (op.kind == ia32::OpKind::FLdcw || op.kind == ia32::OpKind::FNStcw) continue;  // not copied
            if (op.kind == ia32::OpKind::FNStswAx) continue;  // not copied
            Operands o;
            o.guest[0] = guest[0];
            o.guest[1] = guest[1];
            o.m = {R15, R11, 0, 0};
            a.add(memory ? kGuestX87Memory : kGuestX87, o, ia32::disassemble(op, guest));
        }
    }
    ASSERT_GT(a.at.size(), 100u);
    expect_read_back(a);
}

}  // namespace
