// The scripts a player was built with: the functions of the export's export.inc, reached
// by the number a "Code" row holds, and called by the hosts through script_call.
#pragma once
#include <cstdint>
#include <span>

#include "player/generated_code.h"
#include "script/convert.h"

using quill::ExportedScript;

// The build's function table (empty for a player built without an export) and its blob
// (intro_data; empty without an export).
std::span<const ExportedScript> exported_scripts();
std::span<const uint8_t> embedded_export_data();

// A "Code" row's value for function `number` of `scripts`: a slot whose native function
// calls it; null when the table has no such function.
ScriptCodeSlot* exported_script_slot(std::span<const ExportedScript> scripts, uint32_t number);
void release_exported_script_slot(void* slot);

// Calls an ExportedScript with a host's arguments; refuses (with an "ERROR: " message)
// arguments that are not what its parameter list takes.
ia32::CallResult call_exported_script(const void* script, std::span<const ia32::CallArg> args);
