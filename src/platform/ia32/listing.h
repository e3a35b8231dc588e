// Assembly text of decoded code, for tests and diagnostics: one line per instruction in
// Intel syntax as the decoder reads it ("fld qword [esp+0x4]", "jz short 0x1c").
// Forms that decode to the same operation keep their encoding visible: short jumps say
// "short", and an immediate or displacement stored wider than it needs says "dword"
// ("add esp, dword -0x4", "[dword esp+0x4]"), so equal listings mean equal bytes for
// the instruction forms compiled scripts use. Jump targets are addresses.
#pragma once
#include "platform/ia32/decoder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ia32 {

// One decoded instruction; `raw` points at its first byte.
std::string disassemble(const Op& op, const uint8_t* raw);

// Every instruction from guest address start (bytes points at it; limit bytes may be
// read) up to and including UD2, invalid bytes ("(bad) 0x.."), or the limit.
std::vector<std::string> listing(const uint8_t* bytes, uint32_t start, uint32_t limit);

}  // namespace ia32
