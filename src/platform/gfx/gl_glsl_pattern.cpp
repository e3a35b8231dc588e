/*
 * Expands "$n" placeholders in GLSL patterns: only a single digit below the part count is
 * replaced, and any other "$" is copied as written.
 */
#include "platform/gfx/gl_glsl_pattern.h"

namespace gfx {

std::string glsl_pattern(const char* pattern, std::initializer_list<std::string_view> parts) {
    std::string out;
    for (const char* c = pattern; *c; ++c) {
        const unsigned n = unsigned(c[1] - '0');
        if (*c == '$' && n < parts.size()) {
            out += parts.begin()[n];
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

}  // namespace gfx
