// Host bindings: the names through which a host lets its scripts call its functions or use
// its variables, and the Engine operator's twelve engine functions.
#pragma once

#include <cstdint>

// A host function as scripts call it: `args` holds the call's doubles in order (as many as
// the signature's arity); the result is the call's value.
using ScriptHostFunction = double (*)(const double* args);

// Signature grammar: an optional leading "&" (skipped), the name in upper case, then
// "(" with zero or more commas and ")" for a function of commas + 1 arguments, "[n]" for an
// array of n doubles, or nothing for a single double.
struct ScriptBinding {
    const char* signature;
    ScriptHostFunction function;  // for a function signature
    double* object;               // for a variable or array signature: the first double
};

// Installs the table used by every later compile until the next call (nullptr, 0 removes
// it). The table must outlive the compiles; it is not copied.
void script_set_bindings(const ScriptBinding* table, int count);

// A binding signature taken apart.
struct BindingSignature {
    const char* name;     // first character of the name
    int name_length;
    int32_t arity;        // -1 for a variable or array
    uint32_t size;        // array size, 0 otherwise
};
BindingSignature parse_binding_signature(const char* signature);

// The engine functions in binding-table order (script/engine_function_rows.h).
enum class EngineFunction {
#define ENGINE_FUNCTION(id, NAME, arity, c_name, c_arity) id,
#include "script/engine_function_rows.h"
#undef ENGINE_FUNCTION
    Count
};
constexpr int kEngineBindingCount = static_cast<int>(EngineFunction::Count);

// The table installed for Engine operator scripts: "GATHER(,)" ... "NEXT_LIGHT()". Each
// entry calls the host function installed for it in `engine_functions()`; a function not
// installed (no scene engine attached, as in the command-line checker) returns 0.
extern const ScriptBinding engine_bindings[kEngineBindingCount];

struct EngineFunctions {
    ScriptHostFunction table[kEngineBindingCount] = {};
    void reset();
    void set(EngineFunction which, ScriptHostFunction fn) { table[static_cast<int>(which)] = fn; }
};
EngineFunctions& engine_functions();

// Script name to C name, for C export of Engine scripts; ends with a pair of nullptrs.
struct ScriptExportName {
    const char* script_name;
    const char* c_name;
};
extern const ScriptExportName engine_export_names[kEngineBindingCount + 1];
