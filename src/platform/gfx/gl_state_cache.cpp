/*
 * apply compares each group of the wanted state with the copy last issued. It issues GL calls only
 * for groups that differ or are unknown, while counting draws and the calls made. forget clears
 * known bits so those groups are sent again.
 */
#include "platform/gfx/gl_state_cache.h"

#include "platform/gfx/gl_api.h"

namespace gfx {

namespace {

void enable(GLenum cap, uint32_t on) {
    if (on) gl.Enable(cap);
    else gl.Disable(cap);
}

}  // namespace

// Returns true when issue_all is set, the group is not known, or the values differ. It also
// records want as issued before the caller sends it.
template <typename Group>
bool GlStateCache::changed(uint32_t group, const Group& want, Group& have) {
    if (!issue_all && (known_ & group) && want == have) return false;
    have = want;
    known_ |= group;
    return true;
}

void GlStateCache::apply(const GlPipelineState& s) {
    GlPipelineState& h = have_;
    ++draws_;
    if (changed(STATE_GROUP_VIEWPORT, s.viewport, h.viewport)) {
        gl.Viewport(s.viewport.x, s.viewport.y, s.viewport.width, s.viewport.height);
        gl.DepthRange(s.viewport.near_z, s.viewport.far_z);
        calls_ += 2;
    }
    if (changed(STATE_GROUP_SCISSOR, s.scissor, h.scissor)) {
        // Scissor testing stays enabled while drawing, so it is enabled whenever the group is
        // issued.
        gl.Enable(GL_SCISSOR_TEST);
        gl.Scissor(s.scissor.x, s.scissor.y, s.scissor.width, s.scissor.height);
        calls_ += 2;
    }
    if (changed(STATE_GROUP_DEPTH, s.depth, h.depth)) {
        enable(GL_DEPTH_TEST, s.depth.test);
        if (s.depth.test) gl.DepthFunc(s.depth.func);
        gl.DepthMask(GLboolean(s.depth.write));
        // Each call counts once, so with the test on the count is 3 (enable, func, mask) and with
        // it off it is 2.
        calls_ += s.depth.test ? 3 : 2;
    }
    if (changed(STATE_GROUP_STENCIL, s.stencil, h.stencil)) {
        const GlPipelineState::Stencil& t = s.stencil;
        enable(GL_STENCIL_TEST, t.test);
        if (t.test) {
            gl.StencilFunc(t.func, GLint(t.ref), t.mask);
            gl.StencilOp(t.fail, t.zfail, t.pass);
            gl.StencilMask(t.write_mask);
        }
        // With the test off, only the disable is issued.
        calls_ += t.test ? 4 : 1;
    }
    if (changed(STATE_GROUP_BLEND, s.blend, h.blend)) {
        const GlPipelineState::Blend& b = s.blend;
        enable(GL_BLEND, b.on);
        if (b.on) {
            gl.BlendFunc(b.src, b.dst);
            gl.BlendEquation(b.equation);
            gl.BlendColor(b.color[0], b.color[1], b.color[2], b.color[3]);
        }
        calls_ += b.on ? 4 : 1;
    }
    if (changed(STATE_GROUP_COLOR_MASK, s.color_mask, h.color_mask)) {
        const GlPipelineState::ColorMask& c = s.color_mask;
        gl.ColorMask(GLboolean(c.red), GLboolean(c.green), GLboolean(c.blue), GLboolean(c.alpha));
        calls_ += 1;
    }
    if (changed(STATE_GROUP_RASTER, s.raster, h.raster)) {
        const GlPipelineState::Raster& r = s.raster;
        enable(GL_CULL_FACE, r.cull);
        if (r.cull) {
            gl.FrontFace(r.front);
            gl.CullFace(r.cull_face);
        }
        gl.PolygonMode(GL_FRONT_AND_BACK, r.polygon_mode);
        calls_ += r.cull ? 4 : 2;
    }
}

}  // namespace gfx
