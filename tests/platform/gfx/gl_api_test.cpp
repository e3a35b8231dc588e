// The OpenGL function table: each function lands in its own slot, and a function the
// context does not have is named when the table is loaded.
#include "platform/gfx/gl_api.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace gfx {
namespace {

// A fake context: every name looked up gets an address of its own, except the one missing.
std::map<std::string, void*> looked_up;
std::string missing;
char addresses[256];

void* fake_lookup(const char* name) {
    if (name == missing) return nullptr;
    void* at = &addresses[looked_up.size() % sizeof addresses];
    looked_up.emplace(name, at);
    return at;
}

void* address(auto function) { return reinterpret_cast<void*>(function); }

TEST(GlApi, EveryFunctionGetsTheAddressLookedUpForItsOwnName) {
    looked_up.clear();
    missing.clear();
    GlApi api{};
    std::string error;
    ASSERT_TRUE(load_gl_api(api, fake_lookup, error)) << error;
    EXPECT_EQ(looked_up.size(), sizeof api / sizeof(void*));  // no name asked twice
    // The first, some in between and the last of the list.
    EXPECT_EQ(address(api.ActiveTexture), looked_up["glActiveTexture"]);
    EXPECT_EQ(address(api.BlitFramebuffer), looked_up["glBlitFramebuffer"]);
    EXPECT_EQ(address(api.DrawElementsBaseVertex), looked_up["glDrawElementsBaseVertex"]);
    EXPECT_EQ(address(api.MapBufferRange), looked_up["glMapBufferRange"]);
    EXPECT_EQ(address(api.Viewport), looked_up["glViewport"]);
}

TEST(GlApi, AMissingFunctionIsNamed) {
    for (const char* name : {"glActiveTexture", "glGetIntegerv", "glViewport"}) {
        SCOPED_TRACE(name);
        looked_up.clear();
        missing = name;
        GlApi api{};
        std::string error;
        EXPECT_FALSE(load_gl_api(api, fake_lookup, error));
        EXPECT_EQ(error, std::string("OpenGL function ") + name + " is missing");
    }
    missing.clear();
}

}  // namespace
}  // namespace gfx
