// Machine code for the optimised intermediate form: one block holding the function and
// its constant pool, placed in the script machine's code area.
#pragma once
#include <cstdint>

// Emits the code of the instruction list in `script_compiler()`. Returns the block (a
// host pointer into the machine's code area, freed with script_code_free) and sets size,
// or returns nullptr with the message in the compiler's error text.
uint8_t* script_emit(uint32_t& size);

// The step of script_compile after optimising: emits the block and keeps it until taken.
// False, with the message, on failure. A block not taken is freed by the next compile.
bool script_emit_code();
// The block of the last successful compile, now owned by the caller (nullptr when there
// is none or it was taken); size receives the code size.
uint8_t* script_take_code(uint32_t& size);

// Code blocks of the machine's code area.
uint8_t* script_code_alloc(uint32_t size);
void script_code_free(const uint8_t* block);
// Guest address of a block, as compiled code and the machine see it.
uint32_t script_code_address(const uint8_t* block);

// A copy of a compiled block at a new place: the constant-pool address in its first
// instruction (MOV EDX, imm32) moves with it. Returns nullptr when the area is full.
uint8_t* script_code_relocate(const uint8_t* block, uint32_t size);
