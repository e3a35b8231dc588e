#include "player/exported_scripts.h"

namespace {

bool is_value(const ia32::CallArg& a) { return a.kind == ia32::CallArg::Kind::Value; }
bool is_reference(const ia32::CallArg& a) { return a.kind == ia32::CallArg::Kind::Ref && a.data; }

bool layer_arguments(std::span<const ia32::CallArg> a) {
    return a.size() == 8 && is_reference(a[0]) && is_reference(a[1]) && is_reference(a[2]) && is_reference(a[3]) &&
           is_value(a[4]) && is_value(a[5]) && is_value(a[6]) && is_value(a[7]);
}

}  // namespace

ScriptCodeSlot* exported_script_slot(std::span<const ExportedScript> scripts, uint32_t number) {
    if (number >= scripts.size()) return nullptr;
    auto* slot = new ScriptCodeSlot;
    slot->native = {call_exported_script, &scripts[number]};
    return slot;
}

void release_exported_script_slot(void* slot) { delete static_cast<ScriptCodeSlot*>(slot); }

ia32::CallResult call_exported_script(const void* script, std::span<const ia32::CallArg> args) {
    const auto& s = *static_cast<const ExportedScript*>(script);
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
