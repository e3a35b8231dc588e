/*
 * Holds the table the device calls through, and fills such a table by looking up each listed name
 * with its prefix in front.
 */
#include "platform/gfx/gl_api.h"

#include <cstring>

namespace gfx {

GlApi gl;

namespace {

constexpr char kGlNames[] = CORVANE_GL_FUNCTIONS(CORVANE_FUNCTION_NAME);
constexpr FunctionNames kGl{"OpenGL", "gl", kGlNames, 0 CORVANE_GL_FUNCTIONS(CORVANE_FUNCTION_ONE)};
// Each listed function takes one pointer-sized slot, so the table must be exactly count slots long
// for load_functions' writes to stay inside it.
static_assert(sizeof(GlApi) == kGl.count * sizeof(void*));

}  // namespace

bool load_functions(void* table, const FunctionNames& names, FunctionLookup lookup,
                    std::string& error) {
    const char* name = names.names;
    for (size_t i = 0; i < names.count; ++i, name += std::strlen(name) + 1) {
        std::string full = names.prefix;
        full += name;
        void* f = lookup(full.c_str());
        // Stops at the first missing name. Slots before it are already filled, and the rest keep
        // their old values.
        if (!f) {
            error = std::string(names.library) + " function " + full + " is missing";
            return false;
        }
        std::memcpy(static_cast<char*>(table) + i * sizeof f, &f, sizeof f);
    }
    return true;
}

bool load_gl_api(GlApi& api, FunctionLookup lookup, std::string& error) {
    return load_functions(&api, kGl, lookup, error);
}

}  // namespace gfx
