// Binding signatures and the Engine operator's binding table.
#include "script/bindings.h"

#include "script/compiler.h"

#include <cstddef>

// A count of zero or less installs no table, whatever pointer is passed.
void script_set_bindings(const ScriptBinding* table, int count) {
    ScriptCompiler& c = script_compiler();
    c.bindings = count > 0 ? table : nullptr;
    c.binding_count = count > 0 ? count : 0;
}

// Example: "&GATHER(,)" skips '&', finds a six-letter name and one comma, so arity 2; "BUF[16]"
// gives arity -1 and size 16; a bare "T" gives arity -1 and size 0. Digits stop being read once
// size reaches 0x0FFFFFFF, so the value stays within uint32_t.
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

// A row's binding signature, "NAME(,)" for arity 2, and its name in lower case as the C
// translation sees it.
template <size_t N, int Arity>
struct EngineSignature {
    // "NAME()" would need a place of its own for ')'; and the player has no wrapper for it.
    static_assert(Arity >= 1, "engine functions take at least one argument");
    // For "GATHER", N is 7 and Arity is 2, so text has 10 chars: the letters, '(' at 6, ',' at 7,
    // ')' at 8 and the ending zero at 9.
    char text[N + Arity + 1] = {};
    constexpr explicit EngineSignature(const char (&name)[N]) {
        for (size_t k = 0; k + 1 < N; ++k) text[k] = name[k];
        text[N - 1] = '(';
        for (int k = 1; k < Arity; ++k) text[N - 1 + size_t(k)] = ',';
        text[N + Arity - 1] = ')';
    }
};
template <size_t N>
struct LowerName {
    char text[N] = {};
    constexpr explicit LowerName(const char (&name)[N]) {
        for (size_t k = 0; k < N; ++k) text[k] = name[k] >= 'A' && name[k] <= 'Z' ? char(name[k] - 'A' + 'a') : name[k];
    }
};

namespace engine_names {
#define ENGINE_FUNCTION(id, NAME, arity, c_name, c_arity)                        \
    constexpr EngineSignature<sizeof #NAME, arity> signature_##id{#NAME}; \
    constexpr LowerName<sizeof #NAME> lower_##id{#NAME};
#include "script/engine_function_rows.h"
#undef ENGINE_FUNCTION
}  // namespace engine_names

const ScriptBinding engine_bindings[kEngineBindingCount] = {
#define ENGINE_FUNCTION(id, NAME, arity, c_name, c_arity) \
    {engine_names::signature_##id.text, engine_thunk<int(EngineFunction::id)>, nullptr},
#include "script/engine_function_rows.h"
#undef ENGINE_FUNCTION
};

// The trailing null pair ends the table for code that walks it.
const ScriptExportName engine_export_names[kEngineBindingCount + 1] = {
#define ENGINE_FUNCTION(id, NAME, arity, c_name, c_arity) {engine_names::lower_##id.text, #c_name},
#include "script/engine_function_rows.h"
#undef ENGINE_FUNCTION
    {nullptr, nullptr},
};
