// The emitter's rows say what their bytes are: the machine's decoder reads every row back
// and its listing must match the row's assembly.
#include "platform/ia32/listing.h"
#include "script/x87_patterns.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace x87_patterns;

namespace {

constexpr uint32_t kSampleDword = 0x12345678;
constexpr uint8_t kSampleByte = 0x70, kSampleRegister = 3;

std::string hex(uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%x", v);
    return b;
}

uint32_t open_size(const Row& row) {
    return row.open == Open::Byte ? 1 : row.open == Open::Dword ? 4 : 0;
}

void append(std::vector<uint8_t>& out, const Row& row) {
    out.insert(out.end(), row.bytes, row.bytes + row.size);
    if (row.open == Open::StackRegister) out.back() = uint8_t(out.back() + kSampleRegister);
    if (row.open == Open::Byte) out.push_back(kSampleByte);
    if (row.open == Open::Dword)
        for (int k = 0; k < 4; ++k) out.push_back(uint8_t(kSampleDword >> (8 * k)));
}

// The row's assembly as the decoder prints it for a row at address `at`: "{...}" becomes
// the sample value (a jump's target for jumps), "$+n" the address at + n.
std::string expected_text(const Row& row, uint32_t at) {
    std::string s = row.assembly;
    const bool is_jump = s[0] == 'j';
    const size_t open = s.find('{');
    if (open != std::string::npos) {
        const size_t close = s.find('}', open);
        const uint32_t end = at + row.size + open_size(row);
        std::string value;
        if (row.open == Open::StackRegister) value = std::to_string(kSampleRegister);
        else if (row.open == Open::Byte) value = hex(is_jump ? end + kSampleByte : kSampleByte);
        else value = hex(is_jump ? end + kSampleDword : kSampleDword);
        s.replace(open, close - open + 1, value);
    }
    const size_t dollar = s.find("$+");
    if (dollar != std::string::npos) s.replace(dollar, std::string::npos, hex(at + std::stoul(s.substr(dollar + 2), nullptr, 16)));
    return s;
}

// Decodes rows laid end to end from address 0; each must be one instruction of its size.
void check_rows(const Row* rows, size_t count) {
    std::vector<uint8_t> bytes;
    std::vector<uint32_t> starts;
    for (size_t k = 0; k < count; ++k) {
        starts.push_back(uint32_t(bytes.size()));
        append(bytes, rows[k]);
    }
    const auto seq = ia32::decode(bytes.data(), 0, uint32_t(bytes.size()));
    for (size_t k = 0; k < count; ++k) {
        const Row& row = rows[k];
        const int index = seq->index_of(starts[k]);
        ASSERT_GE(index, 0) << "no instruction starts at " << row.assembly;
        const ia32::Op& op = seq->ops[size_t(index)];
        EXPECT_EQ(op.len, row.size + open_size(row)) << row.assembly;
        EXPECT_EQ(ia32::disassemble(op, bytes.data() + starts[k]), expected_text(row, starts[k])) << row.does;
    }
}

TEST(Patterns, EverySingleRowReadsBackAsItsAssembly) {
    for (const Row& row : kSingleRows) check_rows(&row, 1);
}

TEST(Patterns, EverySequenceReadsBackRowByRow) {
    for (const Pattern& p : kSequences) check_rows(p.data(), p.size());
}

TEST(Patterns, OperandFormsReadBackWithTheirOperand) {
    for (const OperandForm& f : kOperandForms) {
        // [esp+0x8]: ModRM mod 1, rm 4 (SIB), SIB 0x24, disp8.
        const uint8_t bytes[] = {f.opcode, uint8_t(0x44 | (f.reg << 3)), 0x24, 0x08};
        EXPECT_EQ(ia32::listing(bytes, 0, 4), std::vector<std::string>{std::string(f.assembly) + " [esp+0x8]"});
        if (f.opcode < 0xD8) continue;
        // In a stack register: the same operation on ST3.
        const uint8_t in_register[] = {keeps_opcode_in_register(f) ? f.opcode : uint8_t(f.opcode - 4),
                                       uint8_t(0xC3 | (f.reg << 3))};
        const std::vector<std::string> got = ia32::listing(in_register, 0, 2);
        ASSERT_EQ(got.size(), 1u) << f.assembly;
        const std::string name = std::string(f.assembly).substr(0, std::string(f.assembly).find(' '));
        EXPECT_EQ(got[0].substr(0, name.size() + 1), name + " ") << f.assembly;
        EXPECT_NE(got[0].find("st3"), std::string::npos) << got[0];
    }
}

}  // namespace
