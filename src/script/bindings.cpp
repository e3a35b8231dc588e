// Binding signatures and the Engine operator's binding table.
#include "script/bindings.h"

#include "script/compiler.h"

void script_set_bindings(const ScriptBinding* table, int count) {
    ScriptCompiler& c = script_compiler();
    c.bindings = count > 0 ? table : nullptr;
    c.binding_count = count > 0 ? count : 0;
}

BindingSignature parse_binding_signature(const char* signature) {
    const char* p = signature;
    if (*p == '&') ++p;
    BindingSignature sig{p, 0, -1, 0};
    while (p[sig.name_length] && p[sig.name_length] != '(' && p[sig.name_length] != '[')
        ++sig.name_length;
    const char* q = p + sig.name_length;
    if (*q == '(') {
        sig.arity = 1;
        while (*++q == ',') ++sig.arity;
    } else if (*q == '[') {
        while (*++q >= '0' && *q <= '9' && sig.size < 0x0FFFFFFF) sig.size = sig.size * 10 + (*q - '0');
    }
    return sig;
}

namespace {

template <int I>
double engine_thunk(const double* args) {
    const ScriptHostFunction fn = engine_functions().table[I];
    return fn ? fn(args) : 0.0;
}

}  // namespace

void EngineFunctions::reset() { *this = EngineFunctions{}; }

EngineFunctions& engine_functions() {
    static EngineFunctions functions;
    return functions;
}

const ScriptBinding engine_bindings[kEngineBindingCount] = {
    {"GATHER(,)", engine_thunk<0>, nullptr},
    {"RENDER(,)", engine_thunk<1>, nullptr},
    {"CLEAR(,)", engine_thunk<2>, nullptr},
    {"GET_CHAN()", engine_thunk<3>, nullptr},
    {"SET_CHAN(,)", engine_thunk<4>, nullptr},
    {"SET_RT()", engine_thunk<5>, nullptr},
    {"DEF_RT(,,)", engine_thunk<6>, nullptr},
    {"STRETCH(,)", engine_thunk<7>, nullptr},
    {"CAMERA(,)", engine_thunk<8>, nullptr},
    {"QRENDER(,)", engine_thunk<9>, nullptr},
    {"FIRST_LIGHT(,)", engine_thunk<10>, nullptr},
    {"NEXT_LIGHT()", engine_thunk<11>, nullptr},
};

const ScriptExportName engine_export_names[kEngineBindingCount + 1] = {
    {"gather", "eng_gather"},
    {"render", "eng_render"},
    {"clear", "eng_clear"},
    {"get_chan", "eng_get_chan"},
    {"set_chan", "eng_set_chan"},
    {"set_rt", "eng_set_rt"},
    {"def_rt", "eng_def_rt"},
    {"stretch", "eng_stretch"},
    {"camera", "eng_camera"},
    {"qrender", "eng_qrender"},
    {"first_light", "eng_set_first_light"},
    {"next_light", "eng_set_next_light"},
    {nullptr, nullptr},
};
