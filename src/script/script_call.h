// Calling compiled scripts: the hosts' one entry into the script machine.
#pragma once
#include "platform/ia32/machine.h"
#include "script/convert.h"

#include <cstdint>
#include <initializer_list>
#include <span>

// Calls the compiled block with cdecl arguments (doubles by value; references and arrays
// are copied in and back) and returns ST(0). A call that faults or runs past its
// instruction budget fails; its message ("ERROR: ...") is also left in the compiler's
// error text, so a host shows it like a compile error.
ia32::CallResult script_call(const uint8_t* block, std::span<const ia32::CallArg> args);
inline ia32::CallResult script_call(const uint8_t* block, std::initializer_list<ia32::CallArg> args) {
    return script_call(block, std::span<const ia32::CallArg>(args.begin(), args.size()));
}

// The same for a "Code" row's value: its native function when it has one, else its block.
ia32::CallResult script_call(const ScriptCodeSlot& code, std::span<const ia32::CallArg> args);
inline ia32::CallResult script_call(const ScriptCodeSlot& code, std::initializer_list<ia32::CallArg> args) {
    return script_call(code, std::span<const ia32::CallArg>(args.begin(), args.size()));
}
// Whether a row's value can be called (null, and a slot without code, cannot).
inline bool script_callable(const ScriptCodeSlot* code) { return code && (code->block || code->native.call); }
