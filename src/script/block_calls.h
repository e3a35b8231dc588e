// How compiled blocks are run and freed. Blocks live in the x87 machine's code area, and
// only code that makes a block (script_code_alloc) installs these calls, so a program
// that makes none - the stand-alone player, whose scripts are native functions - reaches
// no machine through script_call or release_script_code and links none.
#pragma once
#include "platform/ia32/machine.h"

#include <cstdint>
#include <span>

struct ScriptBlockCalls {
    ia32::CallResult (*run)(const uint8_t* block, std::span<const ia32::CallArg> args) = nullptr;
    void (*free)(const uint8_t* block) = nullptr;
};

// The installed calls; both null before the first block was made.
const ScriptBlockCalls& script_block_calls();
void install_script_block_calls(const ScriptBlockCalls& calls);
