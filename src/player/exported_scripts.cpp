/*
 * Turns the build's exported script functions into "Code" row values and runs them.
 * exported_script_slot allocates a record that pairs a ScriptCodeSlot with its table entry and
 * number. call_exported_script is that slot's native function: it checks the host's arguments
 * against the entry's shape, runs the entry under the shared loop budget and reports its first
 * failure. release_exported_script_slot frees the record.
 */
#include "player/exported_scripts.h"

#include <cstddef>
#include <cstdio>

namespace {

// A "Code" row's value in the player: the row points at `code`, whose native function
// gets the whole record.
struct ExportedSlot {
    ScriptCodeSlot code;
    const ExportedScript* script;
    uint32_t number;
    mutable bool reported = false;
};
// The slot hands out &code, so code must sit at offset zero: that pointer is then also the
// record's address, which release_exported_script_slot relies on when it deletes it as a whole
// ExportedSlot.
static_assert(offsetof(ExportedSlot, code) == 0);

int nesting = 0;  // calls in progress

bool is_value(const ia32::CallArg& a) { return a.kind == ia32::CallArg::Kind::Value; }
bool is_reference(const ia32::CallArg& a) { return a.kind == ia32::CallArg::Kind::Ref && a.data; }

bool layer_arguments(std::span<const ia32::CallArg> a) {
    return a.size() == 8 && is_reference(a[0]) && is_reference(a[1]) && is_reference(a[2]) && is_reference(a[3]) &&
           is_value(a[4]) && is_value(a[5]) && is_value(a[6]) && is_value(a[7]);
}

ia32::CallResult call_with(const ExportedScript& s, std::span<const ia32::CallArg> args) {
    ia32::CallResult r;
    if (s.shape == ExportedScript::Engine && args.empty()) {
        r.value = s.engine();
    } else if (s.shape == ExportedScript::Layer && layer_arguments(args)) {
        r.value = s.layer(*args[0].data, *args[1].data, *args[2].data, *args[3].data, args[4].value, args[5].value,
                          args[6].value, args[7].value);
    } else {
        r.error = "ERROR: the exported script takes other parameters";
        return r;
    }
    r.ok = true;
    return r;
}

}  // namespace

std::string exported_script_budget_error() {
    return "ERROR: script stopped after " + std::to_string(kExportedScriptBudget) + " instructions";
}

ScriptCodeSlot* exported_script_slot(std::span<const ExportedScript> scripts, uint32_t number) {
    if (number >= scripts.size()) return nullptr;
    auto* slot = new ExportedSlot{{}, &scripts[number], number};
    slot->code.native = {call_exported_script, slot};
    return &slot->code;
}

void release_exported_script_slot(void* slot) { delete reinterpret_cast<ExportedSlot*>(slot); }

uint32_t exported_script_number(const ScriptCodeSlot& slot) {
    return static_cast<const ExportedSlot*>(slot.native.function)->number;
}

ia32::CallResult call_exported_script(const void* slot, std::span<const ia32::CallArg> args) {
    const auto& s = *static_cast<const ExportedSlot*>(slot);
    // Only the outermost call refills the budget. A Layer 2D script called from inside an engine
    // function sees nesting 1 and spends what is left.
    if (nesting == 0) quill::loop_budget = kExportedScriptBudget;
    ia32::CallResult r;
    if (!quill::budget_spent()) {
        ++nesting;
        r = call_with(*s.script, args);
        --nesting;
    }
    // Checked after the call too: a script whose loops ran the budget out still returns, so its
    // result is replaced by the budget message even if it reported success.
    if (quill::budget_spent()) {
        r = ia32::CallResult{};
        r.error = exported_script_budget_error();
    }
    if (!r.ok && !s.reported) {
        s.reported = true;
        std::fprintf(stderr, "corvane-player: script function %u: %s\n", s.number, r.error.c_str());
    }
    return r;
}
