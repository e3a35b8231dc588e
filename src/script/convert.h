// The compile callbacks of the "Code" text rows of the Engine and Layer 2D operators.
#pragma once

#include "platform/ia32/machine.h"

#include <cstdint>
#include <span>
#include <string>

struct TextDoc;

// A script that runs as host code instead of in the script machine: the stand-alone
// player calls the C++ functions of the export this way. `call` gets `function` and the
// host's arguments and must refuse arguments its function does not take.
struct ScriptNative {
    ia32::CallResult (*call)(const void* function, std::span<const ia32::CallArg> args) = nullptr;
    const void* function = nullptr;
};

// The runtime value of a compiled "Code" row: a code block in the script machine's code
// area (machine code and constant pool) and its size in bytes, or a native function.
struct ScriptCodeSlot {
    uint32_t size = 0;
    uint8_t* block = nullptr;
    ScriptNative native{};
};

// The editor's lines joined, each followed by a line feed.
std::string script_join_lines(const TextDoc& doc);

// Compile a row's text (during an export: translate it to C, see script_to_c.h): the
// compiler's tables released first, the engine bindings installed for the Engine (the
// Layer 2D converter installs none and compiles with the table installed last). The block is copied to a new place (its constant-pool address
// moved with it). Returns a new ScriptCodeSlot, or nullptr with the message in
// script_error() when the text does not compile.
void* convert_engine_code(const TextDoc& doc);
void* convert_layer_code(const TextDoc& doc);
// Frees a value returned by the converters (nullptr is ignored).
void release_script_code(void* value);
// The slot's bytes: machine code, or during an export the function's number.
std::span<const uint8_t> script_code_bytes(const void* value);

// Registers the two converters as the compilers of the EngineCode and Layer2DCode rows.
void install_script_compilers();
