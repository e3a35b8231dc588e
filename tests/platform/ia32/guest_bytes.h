// Guest code for the machine tests: byte strings, their immediates, and arbitrary bytes.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

void put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}

// 1 to 48 bytes, half of them drawn from the opcodes and operand bytes the decoder knows,
// so that many sequences run a while.
Bytes arbitrary_code(std::mt19937& rng) {
    static const uint8_t pool[] = {0xD9, 0xDD, 0xDC, 0xD8, 0xDE, 0xDF, 0xDB, 0xDA, 0x24, 0x44, 0x04, 0xC1,
                                   0xC5, 0x8B, 0x89, 0x83, 0xEC, 0xC4, 0x58, 0x50, 0x5A, 0x52, 0xEB, 0x74,
                                   0x75, 0xE8, 0xEE, 0xC3, 0x66, 0xFF, 0xD0, 0x0F, 0x84, 0x00, 0x08, 0x10};
    Bytes code(1 + rng() % 48);
    for (uint8_t& b : code) b = (rng() & 1) ? pool[rng() % sizeof pool] : uint8_t(rng());
    return code;
}

}  // namespace
