// The fixed-function OpenGL state a draw needs, in groups of the calls that set it, and
// what the context was last given: a draw issues only the groups that changed since. Code
// that sets any of these states itself (clears, blits) forgets the groups it touched.
#pragma once
#include <cstdint>

namespace gfx {

struct GlPipelineState {
    struct Viewport {
        int32_t x, y, width, height;
        double near_z, far_z;
        bool operator==(const Viewport&) const = default;
    } viewport;
    struct Scissor {  // the test is always on while drawing
        int32_t x, y, width, height;
        bool operator==(const Scissor&) const = default;
    } scissor;
    struct Depth {  // func is 0 while the test is off
        uint32_t test, func, write;
        bool operator==(const Depth&) const = default;
    } depth;
    struct Stencil {  // the rest is 0 while the test is off
        uint32_t test, func, ref, mask, fail, zfail, pass, write_mask;
        bool operator==(const Stencil&) const = default;
    } stencil;
    struct Blend {  // the rest is 0 while blending is off
        uint32_t on, src, dst, equation;
        float color[4];
        bool operator==(const Blend&) const = default;
    } blend;
    struct ColorMask {
        uint32_t red, green, blue, alpha;
        bool operator==(const ColorMask&) const = default;
    } color_mask;
    struct Raster {  // front and cull are 0 while culling is off
        uint32_t cull, front, cull_face, polygon_mode;
        bool operator==(const Raster&) const = default;
    } raster;
};

enum GlStateGroup : uint32_t {
    STATE_GROUP_VIEWPORT = 1 << 0,
    STATE_GROUP_SCISSOR = 1 << 1,
    STATE_GROUP_DEPTH = 1 << 2,
    STATE_GROUP_STENCIL = 1 << 3,
    STATE_GROUP_BLEND = 1 << 4,
    STATE_GROUP_COLOR_MASK = 1 << 5,
    STATE_GROUP_RASTER = 1 << 6,
    STATE_GROUP_ALL = (1 << 7) - 1,
};

class GlStateCache {
public:
    // Issues the groups of `want` that differ from what the context has.
    void apply(const GlPipelineState& want);
    // Something else set these groups' states: the next apply issues them.
    void forget(uint32_t groups) { known_ &= ~groups; }

    // For measurements: the draws and the state calls issued for them so far, and a switch
    // that issues every group on every draw (what the context needs without this cache).
    uint64_t draws() const { return draws_; }
    uint64_t calls() const { return calls_; }
    bool issue_all = false;

private:
    template <typename Group>
    bool changed(uint32_t group, const Group& want, Group& have);

    GlPipelineState have_{};
    uint32_t known_ = 0;
    uint64_t draws_ = 0, calls_ = 0;
};

}  // namespace gfx
