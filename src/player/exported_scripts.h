// The scripts a player was built with: the functions of the export's export.inc, reached
// by the number a "Code" row holds, and called by the hosts through script_call.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "player/generated_code.h"
#include "script/convert.h"

using quill::ExportedScript;

// The build's function table (empty for a player built without an export), its blob
// (intro_data; empty without an export) and the project's own song (song_data; empty
// when the export has none: the built-in song plays).
std::span<const ExportedScript> exported_scripts();
std::span<const uint8_t> embedded_export_data();
std::span<const uint8_t> embedded_export_song();

// A call's budget in loop passes: the script machine's instruction budget. Every pass
// costs the machine at least one instruction, so whatever the player stops the editor
// stops too; a call out of budget fails with the machine's message.
constexpr uint64_t kExportedScriptBudget = ia32::Machine::kDefaultBudget;
std::string exported_script_budget_error();

// A "Code" row's value for function `number` of `scripts`: a slot whose native function
// calls it; null when the table has no such function.
ScriptCodeSlot* exported_script_slot(std::span<const ExportedScript> scripts, uint32_t number);
void release_exported_script_slot(void* slot);
// The function number such a slot calls.
uint32_t exported_script_number(const ScriptCodeSlot& slot);

// Calls the function of a slot made by exported_script_slot with a host's arguments;
// refuses (with an "ERROR: " message) arguments that are not what its parameter list
// takes. An outermost call starts with a full budget; calls made during it (a Layer 2D
// script drawn by an engine function) spend from it. The first failure of each slot is
// reported on stderr with the function's number: the hosts call a failing script again
// every frame.
ia32::CallResult call_exported_script(const void* slot, std::span<const ia32::CallArg> args);
