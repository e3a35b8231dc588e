#include "platform/gfx/gl_api.h"

#include <cstring>

namespace gfx {

GlApi gl;

namespace {

// The names without their "gl" prefix, one after the other, in the table's order.
constexpr char kNames[] =
#define CORVANE_GL_NAME(result, name, params) #name "\0"
    CORVANE_GL_FUNCTIONS(CORVANE_GL_NAME)
#undef CORVANE_GL_NAME
    ;

// The table is the pointers alone, in the list's order: it is filled as an array.
constexpr size_t kCount = 0
#define CORVANE_GL_ONE(result, name, params) +1
    CORVANE_GL_FUNCTIONS(CORVANE_GL_ONE)
#undef CORVANE_GL_ONE
    ;
static_assert(sizeof(GlApi) == kCount * sizeof(void*));

constexpr size_t kLongestName = 32;
constexpr bool names_fit() {
    size_t run = 0;
    for (char c : kNames) {
        run = c ? run + 1 : 0;
        if (run > kLongestName) return false;
    }
    return true;
}
static_assert(names_fit());

}  // namespace

bool load_gl_api(GlApi& api, GlLookup lookup, std::string& error) {
    char full[2 + kLongestName + 1] = "gl";
    const char* name = kNames;
    for (size_t i = 0; i < kCount; ++i) {
        size_t length = std::strlen(name);
        std::memcpy(full + 2, name, length + 1);
        void* f = lookup(full);
        if (!f) {
            error = std::string("OpenGL function ") + full + " is missing";
            return false;
        }
        std::memcpy(reinterpret_cast<char*>(&api) + i * sizeof f, &f, sizeof f);
        name += length + 1;
    }
    return true;
}

}  // namespace gfx
