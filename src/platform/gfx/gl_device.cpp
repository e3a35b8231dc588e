// GlDevice lifetime, object backends, render targets, clears, copies and present.
#include "platform/gfx/gl_device.h"

#include "platform/gfx/gl_api.h"
#include "platform/gfx/gl_context.h"
#include "platform/gfx/gl_program.h"

#include <algorithm>
#include <cstring>

namespace gfx {

// Whether the GL context still exists; object backends outlive the device sometimes.
// Each device has its own context; OpenGL calls for a device or its objects first make
// that context current, and its functions those that gl calls.
struct GlDevice::Shared {
    // Set to false at the end of ~GlDevice. Texture and buffer backends hold this struct through
    // shared_ptr, so it outlives the device; they check alive before any GL call.
    bool alive = true;
    GlDevice* device = nullptr;
    GlContext* context = nullptr;
    void activate();
    void flush() {
        if (alive) device->flush_batch();
    }
};

namespace {
// The Shared whose context was made current last, process-wide. activate compares against it to
// skip a redundant make_current. The destructor clears it so that a later Shared at the same
// address is not mistaken for current.
GlDevice::Shared* current_context_owner = nullptr;
}

void GlDevice::Shared::activate() {
    // The early return is correct only while every change of the current context goes through
    // activate.
    if (current_context_owner == this) return;
    context->make_current();
    // Swaps the global gl table to this context's functions, because the pointers are looked up
    // per context.
    gl = context->functions();
    current_context_owner = this;
}

namespace {

// 8u << 20 is 8,388,608 bytes, the size of each streaming vertex and index buffer made in init_gl.
constexpr size_t STREAM_BYTES = 8u << 20;

class GlTextureBackend : public TextureBackend {
public:
    // Issues GL calls without activating, so the caller must have the device's context current, as
    // attach_texture does.
    GlTextureBackend(std::shared_ptr<GlDevice::Shared> shared, BaseTexture& t)
        : shared_(std::move(shared)), cube_(t.is_cube()), levels_(t.level_total()),
          width_(t.width()), height_(t.height()) {
        target_ = cube_ ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D;
        gl.GenTextures(1, &name_);
        gl.BindTexture(target_, name_);
        // One zeroed buffer, sized for level 0, is large enough for every smaller level and every
        // face. For a 256 by 128 texture it is 131,072 bytes.
        std::vector<uint8_t> zero(size_t(width_) * height_ * 4, 0);
        for (uint32_t f = 0; f < (cube_ ? 6u : 1u); ++f)
            for (uint32_t l = 0; l < levels_; ++l)
                gl.TexImage2D(face_target(f), GLint(l), GL_RGBA8, GLsizei(std::max(1u, width_ >> l)),
                             GLsizei(std::max(1u, height_ >> l)), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                             zero.data());
        gl.TexParameteri(target_, GL_TEXTURE_BASE_LEVEL, 0);
        // Caps sampling at the last allocated level, for example 8 when there are 9 levels.
        gl.TexParameteri(target_, GL_TEXTURE_MAX_LEVEL, GLint(levels_ - 1));
        // X8R8G8B8 carries no real alpha, so alpha is read as 1 whatever the stored byte holds.
        if (t.format() == D3DFMT_X8R8G8B8) gl.TexParameteri(target_, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    }
    ~GlTextureBackend() override {
        // Once the device is gone its context is gone too, and the texture name went with it.
        if (!shared_->alive) return;
        shared_->activate();
        gl.DeleteTextures(1, &name_);
    }
    // Once the device is gone its context is too: contents stay on the CPU side only.
    void upload(uint32_t face, uint32_t level, const uint8_t* bgra) override {
        if (!shared_->alive) return;
        shared_->activate();
        // Batched draws queued earlier must run before this texture changes or is read back.
        shared_->flush();
        gl.BindTexture(target_, name_);
        // 4-byte alignment fits 4-byte BGRA pixels, so rows are read tightly packed.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        gl.TexSubImage2D(face_target(face), GLint(level), 0, 0, GLsizei(std::max(1u, width_ >> level)),
                        GLsizei(std::max(1u, height_ >> level)), GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    }
    void download(uint32_t face, uint32_t level, uint8_t* bgra) override {
        if (!shared_->alive) return;
        shared_->activate();
        shared_->flush();
        gl.BindTexture(target_, name_);
        gl.PixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.GetTexImage(face_target(face), GLint(level), GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    }
    // A texture with a single level has no sub-levels to rebuild, so the flag stays false.
    void mark_level0_changed() override { mips_dirty_ = levels_ > 1; }
    // Before sampling: regenerate the sub-levels if level 0 changed.
    void prepare() {  // called by the device while its context is current
        if (!mips_dirty_) return;
        gl.BindTexture(target_, name_);
        // Binding here changes the texture bound on the active unit.
        gl.GenerateMipmap(target_);
        mips_dirty_ = false;
    }
    GLuint name() const { return name_; }
    GLenum target() const { return target_; }
    GLenum face_target(uint32_t face) const {
        // The cube face targets are consecutive enums (+X, -X, +Y, -Y, +Z, -Z), so face 2 gives
        // +Y.
        return cube_ ? GL_TEXTURE_CUBE_MAP_POSITIVE_X + face : GL_TEXTURE_2D;
    }

private:
    std::shared_ptr<GlDevice::Shared> shared_;
    bool cube_;
    uint32_t levels_, width_, height_;
    GLenum target_;
    GLuint name_ = 0;
    bool mips_dirty_ = false;
};

class GlBufferBackend : public BufferBackend {
public:
    GlBufferBackend(std::shared_ptr<GlDevice::Shared> shared, size_t length, bool dynamic)
        : shared_(std::move(shared)) {
        // Like the texture backend, this needs the context current; attach_buffer activates it
        // first.
        gl.GenBuffers(1, &name_);
        gl.BindBuffer(GL_ARRAY_BUFFER, name_);
        // A null data pointer allocates storage without filling it. The usage value is only a
        // hint.
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(length), nullptr,
                     dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    }
    ~GlBufferBackend() override {
        if (!shared_->alive) return;
        shared_->activate();
        gl.DeleteBuffers(1, &name_);
    }
    void upload(size_t offset, size_t size, const uint8_t* data) override {
        if (!shared_->alive) return;
        shared_->activate();
        gl.BindBuffer(GL_ARRAY_BUFFER, name_);
        gl.BufferSubData(GL_ARRAY_BUFFER, GLintptr(offset), GLsizeiptr(size), data);
    }
    GLuint name() const { return name_; }

private:
    std::shared_ptr<GlDevice::Shared> shared_;
    GLuint name_ = 0;
};

// The cast relies on the texture's backend having been made by attach_texture.
GlTextureBackend* gl_texture(const BaseTexture* t) {
    return static_cast<GlTextureBackend*>(t->backend());
}

}  // namespace

GLuint gl_buffer_name(const Buffer* b) {
    return static_cast<GlBufferBackend*>(b->backend())->name();
}

GLuint gl_texture_name(const BaseTexture* t, GLenum* target) {
    GlTextureBackend* g = gl_texture(t);
    // Rebuilds stale mip levels before handing out the name, so a caller that samples it sees
    // current contents. The context must be current.
    g->prepare();
    *target = g->target();
    return g->name();
}

GlDevice::GlDevice(std::unique_ptr<GlContext> context, const PresentParameters& params)
    : DeviceCore(params), context_(std::move(context)), shared_(std::make_shared<Shared>()) {
    shared_->device = this;
    shared_->context = context_.get();
    // A newly created context is left current, so the owner is recorded without calling
    // make_current.
    current_context_owner = shared_.get();  // a new context is current after creation
    gl = context_->functions();
}

std::unique_ptr<GlDevice> GlDevice::create_headless(const PresentParameters& params,
                                                    std::string& error) {
    auto context = create_headless_context(error);
    if (!context) return nullptr;
    std::unique_ptr<GlDevice> d(new GlDevice(std::move(context), params));
    // If init_gl fails, the unique_ptr destroys the device, and its destructor deletes whatever
    // was created.
    if (!d->init_gl(error)) return nullptr;
    return d;
}

std::unique_ptr<GlDevice> GlDevice::create_offscreen(int32_t width, int32_t height, std::string& error) {
    PresentParameters pp;
    pp.back_buffer_width = uint32_t(width);
    pp.back_buffer_height = uint32_t(height);
    pp.windowed = true;
    pp.presentation_interval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return create_headless(pp, error);
}

std::unique_ptr<GlDevice> GlDevice::create_for_window(SDL_Window* window,
                                                      const PresentParameters& params,
                                                      std::string& error) {
    auto context = create_window_context(window, error);
    if (!context) return nullptr;
    // IMMEDIATE means no wait for vertical sync (interval 0); anything else waits for one
    // (interval 1).
    context->set_swap_interval(params.presentation_interval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
    std::unique_ptr<GlDevice> d(new GlDevice(std::move(context), params));
    if (!d->init_gl(error)) return nullptr;
    return d;
}

bool GlDevice::init_gl(std::string& error) {
    GLint major = 0, minor = 0;
    gl.GetIntegerv(GL_MAJOR_VERSION, &major);
    gl.GetIntegerv(GL_MINOR_VERSION, &minor);
    // 3.3 becomes 33 and 4.0 becomes 40, which passes; 3.2 becomes 32, which fails.
    if (major * 10 + minor < 33) {
        error = "OpenGL 3.3 is not available";
        return false;
    }
    // Core profile draws need a bound vertex array object. One is created and left bound.
    gl.GenVertexArrays(1, &vao_);
    gl.BindVertexArray(vao_);
    gl.GenBuffers(1, &stream_vbo_);
    gl.BindBuffer(GL_ARRAY_BUFFER, stream_vbo_);
    gl.BufferData(GL_ARRAY_BUFFER, STREAM_BYTES, nullptr, GL_STREAM_DRAW);
    gl.GenBuffers(1, &stream_ibo_);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, stream_ibo_);
    gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, STREAM_BYTES, nullptr, GL_STREAM_DRAW);
    // One sampler object per texture stage.
    gl.GenSamplers(MAX_TEXTURE_STAGES, samplers_);
    gl.Enable(GL_PROGRAM_POINT_SIZE);
    gl.PointParameteri(GL_POINT_SPRITE_COORD_ORIGIN, GL_LOWER_LEFT);
    // backend_reset runs after the back buffer exists. It drops cached framebuffers and depth
    // buffers and clears the cached sampler state and program.
    create_back_buffer();
    backend_reset();
    // Any GL error raised during setup makes creation fail.
    return gl.GetError() == GL_NO_ERROR;
}

GlDevice::~GlDevice() {
    // Another device's context may be current, so this one is activated before anything is
    // deleted.
    shared_->activate();
    flush_batch();
    for (Fbo& fbo : fbos_) gl.DeleteFramebuffers(1, &fbo.name);
    fbos_.clear();
    release_depth_buffers();
    programs_.clear();
    if (back_buffer_) {
        back_buffer_->release();
        back_buffer_ = nullptr;
    }
    gl.DeleteSamplers(MAX_TEXTURE_STAGES, samplers_);
    gl.DeleteBuffers(1, &stream_vbo_);
    gl.DeleteBuffers(1, &stream_ibo_);
    gl.DeleteVertexArrays(1, &vao_);
    // Cleared only after every GL deletion, so backends destroyed later skip their GL calls.
    shared_->alive = false;
    if (current_context_owner == shared_.get()) current_context_owner = nullptr;
}

void GlDevice::finish() {
    shared_->activate();
    flush_batch();
    gl.Finish();
}

void GlDevice::attach_texture(BaseTexture& t) {
    shared_->activate();
    // Activating first matters because the backend's constructor issues GL calls without
    // activating.
    t.set_backend(std::make_unique<GlTextureBackend>(shared_, t));
}

void GlDevice::attach_buffer(Buffer& b) {
    shared_->activate();
    b.set_backend(std::make_unique<GlBufferBackend>(shared_, b.length(),
                                                    (b.usage() & D3DUSAGE_DYNAMIC) != 0));
}

void GlDevice::release_depth_buffers() {
    for (auto& [size, name] : depth_buffers_) gl.DeleteRenderbuffers(1, &name);
    depth_buffers_.clear();
}

void GlDevice::backend_reset() {
    shared_->activate();
    // The old back buffer is gone with its framebuffers; depth buffers follow its size.
    for (Fbo& fbo : fbos_) gl.DeleteFramebuffers(1, &fbo.name);
    fbos_.clear();
    release_depth_buffers();
    // Every byte of the sampler cache becomes 0xFF and the last program is forgotten, so state
    // cached before the reset is not relied on.
    std::memset(sampler_shadow_, 0xFF, sizeof sampler_shadow_);
    last_program_ = nullptr;
    context_->set_swap_interval(
        params_.presentation_interval == D3DPRESENT_INTERVAL_IMMEDIATE ? 0 : 1);
}

void GlDevice::backend_object_destroyed(const Resource* object) {
    shared_->activate();
    // Framebuffers attached to the destroyed texture have their GL names deleted inside the
    // predicate, then are removed from the list.
    std::erase_if(fbos_, [&](Fbo& fbo) {
        if (fbo.texture != object) return false;
        gl.DeleteFramebuffers(1, &fbo.name);
        return true;
    });
}

unsigned GlDevice::depth_buffer_for(uint32_t w, uint32_t h) {
    // The automatic depth-stencil buffer has the back buffer's size; larger targets get
    // their own.
    w = std::max(w, params_.back_buffer_width);
    h = std::max(h, params_.back_buffer_height);
    // Example: a back buffer of 800 by 600 and a 1024 by 512 target give 1024 by 600, with key
    // (1024 << 32) | 600. Matching buffers are reused until release_depth_buffers.
    uint64_t key = uint64_t(w) << 32 | h;
    for (auto& [size, name] : depth_buffers_)
        if (size == key) return name;
    GLuint rb;
    gl.GenRenderbuffers(1, &rb);
    gl.BindRenderbuffer(GL_RENDERBUFFER, rb);
    gl.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(w), GLsizei(h));
    depth_buffers_.emplace_back(key, rb);
    return rb;
}

unsigned GlDevice::bind_target(BaseTexture* texture, uint32_t face, uint32_t level) {
    // Framebuffers are cached per texture, face and level. The one returned is left bound as
    // GL_FRAMEBUFFER, and the context must already be current.
    for (const Fbo& fbo : fbos_)
        if (fbo.texture == texture && fbo.face == face && fbo.level == level) {
            gl.BindFramebuffer(GL_FRAMEBUFFER, fbo.name);
            return fbo.name;
        }
    GLuint fbo;
    gl.GenFramebuffers(1, &fbo);
    gl.BindFramebuffer(GL_FRAMEBUFFER, fbo);
    GlTextureBackend* g = gl_texture(texture);
    gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, g->face_target(face), g->name(),
                           GLint(level));
    if (params_.enable_auto_depth_stencil) {
        GLuint rb = depth_buffer_for(texture->level_width(level), texture->level_height(level));
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, rb);
    }
    fbos_.push_back({texture, face, level, fbo});
    return fbo;
}

void GlDevice::backend_clear(const Rect& area, uint32_t flags, uint32_t color, float z,
                             uint32_t stencil) {
    shared_->activate();
    flush_batch();
    bind_target(target_.texture, target_.face, target_.level);
    gl.Enable(GL_SCISSOR_TEST);
    // The scissor confines glClear to the area. The size passed is right - left by bottom - top.
    gl.Scissor(area.left, area.top, area.right - area.left, area.bottom - area.top);
    GLbitfield bits = 0;
    if (flags & D3DCLEAR_TARGET) {
        // glClear honours the write masks, so they are opened first. The state cache is told
        // afterwards so the next draw sends its own masks again.
        gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        // The colour is packed as ARGB. For example, 0x80FF0000 gives red 1, green 0, blue 0 and
        // alpha 128/255, about 0.502.
        gl.ClearColor(float((color >> 16) & 255) / 255.0f, float((color >> 8) & 255) / 255.0f,
                     float(color & 255) / 255.0f, float(color >> 24) / 255.0f);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_ZBUFFER) {
        gl.DepthMask(GL_TRUE);
        gl.ClearDepth(std::clamp(z, 0.0f, 1.0f));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (flags & D3DCLEAR_STENCIL) {
        gl.StencilMask(0xFF);
        // Only the low 8 bits are kept, matching the 8-bit stencil of the DEPTH24_STENCIL8
        // buffers.
        gl.ClearStencil(GLint(stencil & 0xFF));
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    gl.Clear(bits);
    state_cache_.forget(STATE_GROUP_SCISSOR | STATE_GROUP_COLOR_MASK | STATE_GROUP_DEPTH | STATE_GROUP_STENCIL);
}

void GlDevice::backend_stretch(Surface& src, const Rect& sr, Surface& dst, const Rect& dr) {
    shared_->activate();
    flush_batch();
    // bind_target is used to get, or create, each framebuffer's name. The final bind leaves the
    // destination as the render framebuffer.
    GLuint from = bind_target(src.texture(), src.face(), src.level());
    GLuint to = bind_target(dst.texture(), dst.face(), dst.level());
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, to);
    gl.Disable(GL_SCISSOR_TEST);
    state_cache_.forget(STATE_GROUP_SCISSOR);
    // Copies colour only, with GL_NEAREST, so scaled regions are not filtered.
    gl.BlitFramebuffer(sr.left, sr.top, sr.right, sr.bottom, dr.left, dr.top, dr.right, dr.bottom,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    gl.BindFramebuffer(GL_FRAMEBUFFER, to);
}

void GlDevice::backend_present() {
    shared_->activate();
    flush_batch();
    // A headless context has no window to show, so queued commands are only flushed.
    if (!context_->has_window()) {
        gl.Flush();
        return;
    }
    GLuint from = bind_target(back_buffer_, 0, 0);
    int w = 0, h = 0;
    context_->drawable_size(&w, &h);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, from);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    gl.Disable(GL_SCISSOR_TEST);
    state_cache_.forget(STATE_GROUP_SCISSOR);
    // Rows are stored top first; the window's row 0 is at the bottom.
    gl.BlitFramebuffer(0, 0, GLint(params_.back_buffer_width), GLint(params_.back_buffer_height),
                      0, h, w, 0, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    context_->swap_buffers();
    // Rebinds the back buffer's framebuffer so draws after present go to it again.
    gl.BindFramebuffer(GL_FRAMEBUFFER, from);
}

}  // namespace gfx

namespace gfx {
// Lets code outside GlDevice activate a device's context through its Shared.
void gl_activate(GlDevice::Shared& shared) { shared.activate(); }
}  // namespace gfx
