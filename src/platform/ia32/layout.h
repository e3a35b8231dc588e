// The guest's 32-bit address space: one reserved 4 GiB host region in which a guest
// address is the offset. Only the areas below are ever committed.
#pragma once
#include <cstdint>

namespace ia32 {

inline constexpr uint64_t kAddressSpace = 1ull << 32;
inline constexpr uint32_t kPageSize = 4096;

// Trap addresses: never committed. Calling address kTrapBase + 16·n runs host function n;
// trap 0 is the return address of every host entry.
inline constexpr uint32_t kTrapBase = 0x00010000;
inline constexpr uint32_t kTrapEnd = 0x00020000;
inline constexpr uint32_t kTrapStride = 16;
inline constexpr uint32_t kHostReturn = kTrapBase;

// Runtime data the guest reads and writes (the random seed).
inline constexpr uint32_t kDataBase = 0x00020000;
inline constexpr uint32_t kDataSize = 0x00010000;
// Read-only runtime data (float constants, truncation masks).
inline constexpr uint32_t kRodataBase = 0x00030000;
inline constexpr uint32_t kRodataSize = 0x00010000;
// Mirrors of host variables and arrays bound into scripts.
inline constexpr uint32_t kBoundBase = 0x00040000;
inline constexpr uint32_t kBoundSize = 0x000C0000;
// The stack; the host entry starts with ESP at its top.
inline constexpr uint32_t kStackBase = 0x00100000;
inline constexpr uint32_t kStackSize = 0x00100000;
// Copies of the reference and array arguments of the current call.
inline constexpr uint32_t kArgBase = 0x00200000;
inline constexpr uint32_t kArgSize = 0x01000000;
// Code blocks (readable and executable by the guest, written only by the host).
inline constexpr uint32_t kCodeBase = 0x10000000;
inline constexpr uint32_t kCodeSize = 0x01000000;

}  // namespace ia32
