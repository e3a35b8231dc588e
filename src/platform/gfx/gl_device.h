// GlDevice: the device on OpenGL 3.3 core. Everything renders into framebuffer objects
// (the back buffer is an RGBA8 texture with a D24S8 buffer) with Direct3D's row order:
// row 0 at the top, so read-backs and texture uploads need no flipping. Fixed-function
// states and texture stages become generated GLSL programs cached by their state key.
#pragma once
#include "platform/gfx/device_core.h"
#include "platform/gfx/gl_program_key.h"
#include "platform/gfx/gl_state_cache.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct SDL_Window;

namespace gfx {

class GlContext;
struct GlProgram;

class GlDevice : public DeviceCore {
public:
    // Headless: an EGL surfaceless context rendering into an offscreen back buffer.
    // Null with error set when OpenGL 3.3 is not available.
    static std::unique_ptr<GlDevice> create_headless(const PresentParameters& params,
                                                     std::string& error);
    // Headless with a width x height back buffer that presents without waiting: the
    // offscreen renderers of pictures, videos and player frames.
    static std::unique_ptr<GlDevice> create_offscreen(int32_t width, int32_t height, std::string& error);
    // On an SDL window created with SDL_WINDOW_OPENGL; present() shows the back buffer.
    static std::unique_ptr<GlDevice> create_for_window(SDL_Window* window,
                                                       const PresentParameters& params,
                                                       std::string& error);
    ~GlDevice() override;

    size_t program_count() const { return programs_.size(); }
    uint64_t program_builds() const { return program_builds_; }
    // GLSL compile or link failure text of the last failed program, for diagnostics.
    const std::string& last_program_error() const { return program_error_; }
    // Waits until rendering has finished (for timing).
    void finish();
    // Draws issue only the OpenGL states that changed since the last draw.
    GlStateCache& state_cache() { return state_cache_; }

    struct Shared;  // the context and liveness, shared with object backends

protected:
    void attach_texture(BaseTexture& t) override;
    void attach_buffer(Buffer& b) override;
    void backend_reset() override;
    void backend_clear(const Rect& area, uint32_t flags, uint32_t color, float z,
                       uint32_t stencil) override;
    void backend_draw(const DrawCall& call) override;
    void backend_present() override;
    void backend_stretch(Surface& src, const Rect& sr, Surface& dst, const Rect& dr) override;
    void backend_object_destroyed(const Resource* object) override;
    void flush_pending() override { flush_batch(); }

public:
    // Draws from memory with unchanged states are gathered into one draw call; this
    // issues what has been gathered.
    void flush_batch();

private:
    GlDevice(std::unique_ptr<GlContext> context, const PresentParameters& params);
    bool init_gl(std::string& error);

    // A framebuffer drawing into one level of one face of a texture. A device holds a few
    // (its render targets' levels and faces), so a list searched in order serves.
    struct Fbo {
        const BaseTexture* texture;
        uint32_t face, level;
        unsigned name;
    };
    unsigned bind_target(BaseTexture* texture, uint32_t face, uint32_t level);
    unsigned depth_buffer_for(uint32_t w, uint32_t h);
    GlProgram* program_for(const ProgramKey& key);
    void apply_pipeline_state(bool pretransformed);
    void apply_uniforms(GlProgram& p, const ProgramKey& key);
    void bind_textures(const ProgramKey& key);
    void setup_attributes(uint32_t fvf, size_t base, uint32_t stride);
    size_t stream_vertices(const uint8_t* data, size_t bytes);
    size_t stream_indices(const uint8_t* data, size_t bytes);
    void draw_now(const DrawCall& call, bool lines_extended);
    void append_to_batch(const DrawCall& call, bool lines);
    void extend_lines(const DrawCall& call, std::vector<uint8_t>& out);
    void release_depth_buffers();

    std::unique_ptr<GlContext> context_;
    std::shared_ptr<Shared> shared_;
    std::vector<Fbo> fbos_;
    std::vector<std::pair<uint64_t, unsigned>> depth_buffers_;  // (w << 32 | h, name)
    std::unordered_map<ProgramKey, std::unique_ptr<GlProgram>, ProgramKeyHash> programs_;
    ProgramKey last_key_{};
    GlProgram* last_program_ = nullptr;
    uint64_t program_builds_ = 0;
    std::string program_error_;
    unsigned vao_ = 0, stream_vbo_ = 0, stream_ibo_ = 0;
    size_t vbo_at_ = 0, ibo_at_ = 0;
    unsigned samplers_[MAX_TEXTURE_STAGES] = {};
    uint32_t sampler_shadow_[MAX_TEXTURE_STAGES][SAMPLER_STATE_COUNT] = {};
    std::vector<uint8_t> scratch_;
    GlStateCache state_cache_;
    struct Batch {
        std::vector<uint8_t> data;
        uint32_t count = 0, stride = 0;
        bool lines = false;
    } batch_;
};

void gl_activate(GlDevice::Shared& shared);  // makes the device's context current

}  // namespace gfx
