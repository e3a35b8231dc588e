// GlDevice drawing: pipeline state, generated programs, uniforms, textures and vertex
// streams for one draw.
#include "platform/gfx/gl_api.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/gl_program.h"
#include "platform/gfx/gl_state_cache.h"
#include "platform/gfx/vs_decode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace gfx {

namespace {

// Size in bytes of each streaming ring buffer for vertices and indices drawn from memory; an
// upload larger than this gets a buffer of its own instead.
constexpr size_t STREAM_BYTES = 8u << 20;

// The table is indexed by the Direct3D comparison value, 1 (never) to 8 (always); index 0 and any
// value above 8 give GL_ALWAYS, so an unset or bad function passes every fragment.
GLenum gl_compare(uint32_t f) {
    static const GLenum map[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL,
                                 GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
    return f <= 8 ? map[f] : GL_ALWAYS;
}

// Blend factors with no OpenGL match, including the two "both" modes that apply_pipeline_state
// resolves itself, fall back to GL_ONE.
GLenum gl_blend(uint32_t b) {
    switch (b) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_ONE: return GL_ONE;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
    case D3DBLEND_BLENDFACTOR: return GL_CONSTANT_COLOR;
    case D3DBLEND_INVBLENDFACTOR: return GL_ONE_MINUS_CONSTANT_COLOR;
    }
    return GL_ONE;
}

// Any operation other than the four listed, including add itself, becomes GL_FUNC_ADD.
GLenum gl_blend_op(uint32_t op) {
    switch (op) {
    case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
    case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
    case D3DBLENDOP_MIN: return GL_MIN;
    case D3DBLENDOP_MAX: return GL_MAX;
    }
    return GL_FUNC_ADD;
}

// Indexed by the Direct3D stencil operation, 1 (keep) to 8 (decrement with wrap); 0 and
// out-of-range values keep the stencil value.
GLenum gl_stencil_op(uint32_t op) {
    static const GLenum map[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR,
                                 GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
    return op <= 8 ? map[op] : GL_KEEP;
}

GLenum gl_primitive(PrimitiveType t) {
    switch (t) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLELIST: return GL_TRIANGLES;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    }
    return GL_TRIANGLES;
}

// Wrap is the fallback, so an unknown address mode repeats the texture.
GLint gl_address(uint32_t a) {
    switch (a) {
    case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
    case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
    case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
    case D3DTADDRESS_MIRRORONCE: return GL_MIRROR_CLAMP_TO_EDGE;
    }
    return GL_REPEAT;
}

// Minification is linear unless the filter is point or none; the mip filter then picks between no
// mipmaps, nearest level and blending two levels, e.g. linear with point mips gives
// GL_LINEAR_MIPMAP_NEAREST.
GLint gl_min_filter(uint32_t min, uint32_t mip) {
    bool lin = min != D3DTEXF_POINT && min != D3DTEXF_NONE;
    if (mip == D3DTEXF_NONE) return lin ? GL_LINEAR : GL_NEAREST;
    if (mip == D3DTEXF_POINT) return lin ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    return lin ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
}

// Row-major 4x4 product a times b; out must not alias a or b, as it is written while they are
// still read.
void multiply(const float* a, const float* b, float* out) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float s = 0;
            for (int k = 0; k < 4; ++k) s += a[r * 4 + k] * b[k * 4 + c];
            out[r * 4 + c] = s;
        }
}

// Unpacks a packed ARGB colour into RGBA floats in 0..1, e.g. 0x80FF0000 gives (1, 0, 0, 128/255).
void color4(uint32_t argb, float* out) {
    out[0] = float((argb >> 16) & 255) / 255.0f;
    out[1] = float((argb >> 8) & 255) / 255.0f;
    out[2] = float(argb & 255) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

}  // namespace

// The previous draw's key is checked first, so repeated draws with the same state skip the hash
// lookup.
GlProgram* GlDevice::program_for(const ProgramKey& key) {
    if (last_program_ && key == last_key_) return last_program_;
    auto it = programs_.find(key);
    GlProgram* p = nullptr;
    if (it != programs_.end()) {
        p = it->second.get();
    } else {
        const ShaderProgram* sp = state_.shader ? &state_.shader->program() : nullptr;
        auto built = build_program(vertex_glsl(key, sp), fragment_glsl(key), sp != nullptr,
                                   program_error_);
        ++program_builds_;
        p = built.get();
        // Storing the null result makes a key whose GLSL fails to compile or link fail straight
        // from the map on later draws, without rebuilding it; program_error_ keeps the text of
        // that failure.
        programs_.emplace(key, std::move(built));  // a failure is cached as null too
    }
    last_key_ = key;
    last_program_ = p;
    return p;
}

void GlDevice::apply_pipeline_state(bool pretransformed) {
    const DeviceState& s = state_;
    GlPipelineState g{};
    const Viewport& v = s.viewport;
    // Pretransformed vertices already carry their final depth, so their depth range is forced to
    // 0..1 rather than the viewport's min_z..max_z.
    g.viewport = {GLint(v.x), GLint(v.y), GLsizei(v.width), GLsizei(v.height), pretransformed ? 0.0 : v.min_z,
                  pretransformed ? 1.0 : v.max_z};
    // Drawing stays inside the viewport, and inside the scissor rectangle when on.
    Rect r{int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    // Each edge only moves inward, and right and bottom never pass left and top, so a scissor
    // outside the viewport gives an empty rectangle rather than a negative size: viewport 0..640
    // with scissor left 700 gives left 700, right 700, width 0.
    if (s.render[D3DRS_SCISSORTESTENABLE]) {
        r.left = std::max(r.left, s.scissor.left);
        r.top = std::max(r.top, s.scissor.top);
        r.right = std::max(r.left, std::min(r.right, s.scissor.right));
        r.bottom = std::max(r.top, std::min(r.bottom, s.scissor.bottom));
    }
    g.scissor = {r.left, r.top, r.right - r.left, r.bottom - r.top};

    // Depth testing needs the automatic depth-stencil buffer; without one it stays off whatever
    // the render state says.
    const bool depth = s.render[D3DRS_ZENABLE] != D3DZB_FALSE && params_.enable_auto_depth_stencil;
    g.depth = {depth, depth ? gl_compare(s.render[D3DRS_ZFUNC]) : 0, s.render[D3DRS_ZWRITEENABLE] ? 1u : 0u};

    if (s.render[D3DRS_STENCILENABLE] && params_.enable_auto_depth_stencil) {
        // The reference is masked to 8 bits, the stencil depth of the D24S8 buffer.
        g.stencil = {1,
                     gl_compare(s.render[D3DRS_STENCILFUNC]),
                     s.render[D3DRS_STENCILREF] & 0xFF,
                     s.render[D3DRS_STENCILMASK],
                     gl_stencil_op(s.render[D3DRS_STENCILFAIL]),
                     gl_stencil_op(s.render[D3DRS_STENCILZFAIL]),
                     gl_stencil_op(s.render[D3DRS_STENCILPASS]),
                     s.render[D3DRS_STENCILWRITEMASK]};
    }

    if (s.render[D3DRS_ALPHABLENDENABLE]) {
        const uint32_t src = s.render[D3DRS_SRCBLEND], dst = s.render[D3DRS_DESTBLEND];
        GlPipelineState::Blend& b = g.blend;
        b.on = 1;
        b.src = gl_blend(src);
        b.dst = gl_blend(dst);
        // The two "both" modes set the source and derive the destination from it, overriding
        // whatever the destination blend state holds.
        if (src == D3DBLEND_BOTHSRCALPHA) { b.src = GL_SRC_ALPHA; b.dst = GL_ONE_MINUS_SRC_ALPHA; }
        if (src == D3DBLEND_BOTHINVSRCALPHA) { b.src = GL_ONE_MINUS_SRC_ALPHA; b.dst = GL_SRC_ALPHA; }
        b.equation = gl_blend_op(s.render[D3DRS_BLENDOP]);
        color4(s.render[D3DRS_BLENDFACTOR], b.color);
    }

    const uint32_t cw = s.render[D3DRS_COLORWRITEENABLE];
    // Bits 0 to 3 of the write mask enable red, green, blue and alpha in that order.
    g.color_mask = {cw & 1, (cw >> 1) & 1, (cw >> 2) & 1, (cw >> 3) & 1};

    // Rows are flipped against OpenGL, so screen-clockwise is OpenGL counter-clockwise.
    const uint32_t cull = s.render[D3DRS_CULLMODE];
    // Any other cull mode leaves raster at its zero value from the initialiser, so culling stays
    // off.
    if (cull == D3DCULL_CW || cull == D3DCULL_CCW)
        g.raster = {1, GL_CCW, GLenum(cull == D3DCULL_CW ? GL_FRONT : GL_BACK), 0};
    const uint32_t fill = s.render[D3DRS_FILLMODE];
    g.raster.polygon_mode = fill == D3DFILL_POINT ? GL_POINT : fill == D3DFILL_WIREFRAME ? GL_LINE : GL_FILL;
    state_cache_.apply(g);
}

void GlDevice::apply_uniforms(GlProgram& p, const ProgramKey& key) {
    const DeviceState& s = state_;
    UniformValues u;
    // Zeroing the whole struct, padding included, lets the memcmp comparisons below and the saved
    // copy in p.last compare byte for byte.
    std::memset(&u, 0, sizeof u);
    float wv[16];
    // The first two transforms make u_wv, and that times the third makes u_wvp.
    multiply(s.transforms[0].data(), s.transforms[1].data(), wv);
    multiply(wv, s.transforms[2].data(), u.wvp);
    std::memcpy(u.wv, wv, sizeof wv);
    const Viewport& v = s.viewport;
    u.vp[0] = float(v.x);
    u.vp[1] = float(v.y);
    u.vp[2] = float(v.width);
    u.vp[3] = float(v.height);
    u.psize[0] = s.rs_float(D3DRS_POINTSIZE);
    u.psize[1] = s.rs_float(D3DRS_POINTSIZE_MIN);
    // The largest point size is capped at 256 before it reaches the shader.
    u.psize[2] = std::min(s.rs_float(D3DRS_POINTSIZE_MAX), 256.0f);
    u.pscale[0] = s.rs_float(D3DRS_POINTSCALE_A);
    u.pscale[1] = s.rs_float(D3DRS_POINTSCALE_B);
    u.pscale[2] = s.rs_float(D3DRS_POINTSCALE_C);
    // The viewport height goes with the scale factors for the shader's point size scaling.
    u.pscale[3] = float(v.height);
    u.fogp[0] = s.rs_float(D3DRS_FOGSTART);
    u.fogp[1] = s.rs_float(D3DRS_FOGEND);
    u.fogp[2] = s.rs_float(D3DRS_FOGDENSITY);
    color4(s.render[D3DRS_TEXTUREFACTOR], u.tfactor);
    color4(s.render[D3DRS_FOGCOLOR], u.fogcolor);
    for (uint32_t i = 0; i < 8; ++i) color4(s.stage[i][D3DTSS_CONSTANT], u.stage_const + 4 * i);
    u.alpharef = int(s.render[D3DRS_ALPHAREF] & 0xFF);
    (void)key;
    // Uniform values belong to each program object, so each program remembers what it was last
    // given, and a value is uploaded only when it differs or on the program's first use.
    bool all = !p.has_values;
    auto changed = [&](const void* a, const void* b, size_t n) { return all || std::memcmp(a, b, n) != 0; };
    if (changed(u.wvp, p.last.wvp, 64)) gl.UniformMatrix4fv(p.u_wvp, 1, GL_FALSE, u.wvp);
    if (changed(u.wv, p.last.wv, 64)) gl.UniformMatrix4fv(p.u_wv, 1, GL_FALSE, u.wv);
    if (changed(u.vp, p.last.vp, 16)) gl.Uniform4fv(p.u_vp, 1, u.vp);
    if (changed(u.psize, p.last.psize, 12)) gl.Uniform3fv(p.u_psize, 1, u.psize);
    if (changed(u.pscale, p.last.pscale, 16)) gl.Uniform4fv(p.u_pscale, 1, u.pscale);
    if (changed(u.fogp, p.last.fogp, 12)) gl.Uniform3fv(p.u_fogp, 1, u.fogp);
    if (changed(u.tfactor, p.last.tfactor, 16)) gl.Uniform4fv(p.u_tfactor, 1, u.tfactor);
    if (changed(u.fogcolor, p.last.fogcolor, 16)) gl.Uniform4fv(p.u_fogcolor, 1, u.fogcolor);
    if (changed(u.stage_const, p.last.stage_const, sizeof u.stage_const))
        gl.Uniform4fv(p.u_const, 8, u.stage_const);
    if (all || u.alpharef != p.last.alpharef) gl.Uniform1i(p.u_alpharef, u.alpharef);
    // The shader constants are compared and uploaded only for programs that use them; last_c is
    // kept apart from last because it is updated only here.
    if (p.uses_constants && changed(s.vs_const, p.last_c, sizeof p.last_c)) {
        gl.Uniform4fv(p.u_c, VS_CONSTANT_COUNT, &s.vs_const[0][0]);
        std::memcpy(p.last_c, s.vs_const, sizeof p.last_c);
    }
    p.last = u;
    p.has_values = true;
}

void GlDevice::bind_textures(const ProgramKey& key) {
    // Only stages whose key says they sample a texture are bound; the key's texture_kind comes
    // from the stage's texture being absent, 2D or cube.
    for (uint32_t i = 0; i < key.stage_count; ++i) {
        if (!key.stages[i].texture_kind) continue;
        GLenum target;
        GLuint name = gl_texture_name(state_.textures[i], &target);
        gl.ActiveTexture(GL_TEXTURE0 + i);
        gl.BindTexture(target, name);
        gl.BindSampler(i, samplers_[i]);
        const uint32_t* want = state_.sampler[i];
        uint32_t* have = sampler_shadow_[i];
        // Each stage has its own sampler object, and its parameters are re-sent only when the
        // stage's sampler states differ from the copy last sent for it.
        if (std::memcmp(want, have, sizeof sampler_shadow_[i]) == 0) continue;
        GLuint sm = samplers_[i];
        gl.SamplerParameteri(sm, GL_TEXTURE_WRAP_S, gl_address(want[D3DSAMP_ADDRESSU]));
        gl.SamplerParameteri(sm, GL_TEXTURE_WRAP_T, gl_address(want[D3DSAMP_ADDRESSV]));
        gl.SamplerParameteri(sm, GL_TEXTURE_WRAP_R, gl_address(want[D3DSAMP_ADDRESSW]));
        gl.SamplerParameteri(sm, GL_TEXTURE_MAG_FILTER,
                            want[D3DSAMP_MAGFILTER] == D3DTEXF_POINT || want[D3DSAMP_MAGFILTER] == D3DTEXF_NONE
                                ? GL_NEAREST : GL_LINEAR);
        gl.SamplerParameteri(sm, GL_TEXTURE_MIN_FILTER,
                            gl_min_filter(want[D3DSAMP_MINFILTER], want[D3DSAMP_MIPFILTER]));
        gl.SamplerParameterf(sm, GL_TEXTURE_LOD_BIAS, bits_float(want[D3DSAMP_MIPMAPLODBIAS]));
        // The largest allowed mip level number is the most detailed level Direct3D may use, so it
        // becomes OpenGL's minimum level of detail.
        gl.SamplerParameterf(sm, GL_TEXTURE_MIN_LOD, float(want[D3DSAMP_MAXMIPLEVEL]));
        float border[4];
        color4(want[D3DSAMP_BORDERCOLOR], border);
        gl.SamplerParameterfv(sm, GL_TEXTURE_BORDER_COLOR, border);
        std::memcpy(have, want, sizeof sampler_shadow_[i]);
    }
    // Leaves texture unit 0 active again after the loop changed it.
    gl.ActiveTexture(GL_TEXTURE0);
}

void GlDevice::setup_attributes(uint32_t fvf, size_t base, uint32_t stride) {
    // base is a byte offset into the bound array buffer, passed where OpenGL takes a pointer.
    auto ptr = [&](size_t off) { return reinterpret_cast<const void*>(base + off); };
    bool used[ATTR_COUNT] = {};
    size_t off = 0;
    uint32_t pos = fvf & D3DFVF_POSITION_MASK;
    GLint pos_size = (pos == D3DFVF_XYZRHW || pos == D3DFVF_XYZW) ? 4 : 3;
    gl.VertexAttribPointer(ATTR_POSITION, pos_size, GL_FLOAT, GL_FALSE, GLsizei(stride), ptr(0));
    used[ATTR_POSITION] = true;
    off = pos_size * 4;
    // Position formats with blend weights have three floats plus one float per weight, which no
    // attribute reads: 0x006 gives an offset of 12 + 4 * 1 = 16.
    if (pos >= 0x006 && pos <= 0x00E) off = 12 + 4 * ((pos - 4) / 2);  // blend weights skipped
    if (fvf & D3DFVF_NORMAL) {
        gl.VertexAttribPointer(ATTR_NORMAL, 3, GL_FLOAT, GL_FALSE, GLsizei(stride), ptr(off));
        used[ATTR_NORMAL] = true;
        off += 12;
    }
    if (fvf & D3DFVF_PSIZE) {
        gl.VertexAttribPointer(ATTR_PSIZE, 1, GL_FLOAT, GL_FALSE, GLsizei(stride), ptr(off));
        used[ATTR_PSIZE] = true;
        off += 4;
    }
    if (fvf & D3DFVF_DIFFUSE) {
        // Passing GL_BGRA as the size reads the packed colour in BGRA byte order and normalises it
        // to 0..1.
        gl.VertexAttribPointer(ATTR_DIFFUSE, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), ptr(off));
        used[ATTR_DIFFUSE] = true;
        off += 4;
    }
    if (fvf & D3DFVF_SPECULAR) {
        gl.VertexAttribPointer(ATTR_SPECULAR, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, GLsizei(stride), ptr(off));
        used[ATTR_SPECULAR] = true;
        off += 4;
    }
    // Texture coordinate sets are capped at 8; each takes a 2-bit size code starting at bit 16,
    // where 0, 1, 2 and 3 give 2, 3, 4 and 1 floats.
    uint32_t sets = std::min(8u, (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (uint32_t i = 0; i < sets; ++i) {
        static const GLint floats[4] = {2, 3, 4, 1};
        GLint n = floats[(fvf >> (16 + 2 * i)) & 3];
        gl.VertexAttribPointer(ATTR_TEXCOORD0 + i, n, GL_FLOAT, GL_FALSE, GLsizei(stride), ptr(off));
        used[ATTR_TEXCOORD0 + i] = true;
        off += 4 * size_t(n);
    }
    // Attributes the format lacks are disabled and given the constant (0, 0, 0, 1), so the program
    // reads a fixed value rather than data left by an earlier draw.
    for (uint32_t a = 0; a < ATTR_COUNT; ++a) {
        if (used[a]) gl.EnableVertexAttribArray(a);
        else {
            gl.DisableVertexAttribArray(a);
            gl.VertexAttrib4f(a, 0.0f, 0.0f, 0.0f, 1.0f);
        }
    }
}

size_t GlDevice::stream_vertices(const uint8_t* data, size_t bytes) {
    gl.BindBuffer(GL_ARRAY_BUFFER, stream_vbo_);
    // An upload larger than the ring replaces the buffer with exactly that data at offset 0;
    // setting the offset to the full size makes the next call re-create the normal-sized buffer.
    if (bytes > STREAM_BYTES) {
        gl.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
        vbo_at_ = STREAM_BYTES;  // next use re-creates the normal size
        return 0;
    }
    // When the data does not fit after the current offset the buffer storage is re-created empty,
    // and writing starts again at 0.
    if (vbo_at_ + bytes > STREAM_BYTES) {
        gl.BufferData(GL_ARRAY_BUFFER, STREAM_BYTES, nullptr, GL_STREAM_DRAW);
        vbo_at_ = 0;
    }
    size_t at = vbo_at_;
    // The map is unsynchronised: offsets only move forward until the storage is re-created, so a
    // range handed out earlier is not written again.
    void* p = gl.MapBufferRange(GL_ARRAY_BUFFER, GLintptr(at), GLsizeiptr(bytes),
                               GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT |
                                   GL_MAP_INVALIDATE_RANGE_BIT);
    std::memcpy(p, data, bytes);
    gl.UnmapBuffer(GL_ARRAY_BUFFER);
    // The next offset is rounded up to a multiple of 64 bytes: at 0 with 100 bytes gives 128.
    vbo_at_ = (at + bytes + 63) & ~size_t(63);
    return at;
}

// Works like stream_vertices over its own buffer and offset, but writes with BufferSubData instead
// of mapping.
size_t GlDevice::stream_indices(const uint8_t* data, size_t bytes) {
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, stream_ibo_);
    if (bytes > STREAM_BYTES) {
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(bytes), data, GL_STREAM_DRAW);
        ibo_at_ = STREAM_BYTES;
        return 0;
    }
    if (ibo_at_ + bytes > STREAM_BYTES) {
        gl.BufferData(GL_ELEMENT_ARRAY_BUFFER, STREAM_BYTES, nullptr, GL_STREAM_DRAW);
        ibo_at_ = 0;
    }
    size_t at = ibo_at_;
    gl.BufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(at), GLsizeiptr(bytes), data);
    ibo_at_ = (at + bytes + 63) & ~size_t(63);
    return at;
}

// Pre-transformed lines: Direct3D draws the last pixel of each segment, OpenGL's
// diamond-exit rule does not, so every segment is lengthened by one pixel along its
// major axis. Strips and indexed lines become a plain list, appended to out.
void GlDevice::extend_lines(const DrawCall& call, std::vector<uint8_t>& out) {
    uint32_t stride = call.stride;
    uint32_t segments = call.primitive_count;
    size_t start = out.size();
    // Every call adds exactly two vertices per segment after anything already in out.
    out.resize(start + size_t(segments) * 2 * stride);
    auto vertex_at = [&](uint32_t k) -> const uint8_t* {
        uint32_t index = k;
        if (call.indexed) {
            if (call.index_format == D3DFMT_INDEX32) std::memcpy(&index, call.indices + 4 * k, 4);
            else { uint16_t s; std::memcpy(&s, call.indices + 2 * k, 2); index = s; }
            // The base vertex is added in 64 bits so a negative base vertex works before the index
            // is narrowed again.
            index = uint32_t(int64_t(index) + call.base_vertex);
        } else {
            index += call.first_vertex;
        }
        return call.vertices + size_t(index) * stride;
    };
    bool pretransformed = !state_.shader && (state_.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    bool last_pixel = pretransformed && state_.render[D3DRS_LASTPIXEL] != 0;
    for (uint32_t s = 0; s < segments; ++s) {
        // A strip's segment s joins vertices s and s+1; a list's joins 2s and 2s+1.
        uint32_t a = call.type == D3DPT_LINESTRIP ? s : 2 * s;
        uint8_t* o = out.data() + start + size_t(s) * 2 * stride;
        std::memcpy(o, vertex_at(a), stride);
        std::memcpy(o + stride, vertex_at(a + 1), stride);
        if (!last_pixel) continue;
        float p0[2], p1[2];
        // The first two floats of a pretransformed vertex are its screen x and y.
        std::memcpy(p0, o, 8);
        std::memcpy(p1, o + stride, 8);
        float dx = p1[0] - p0[0], dy = p1[1] - p0[1];
        float major = std::max(std::fabs(dx), std::fabs(dy));
        if (major == 0) {
            p1[0] += 1.0f;  // a one-pixel line
        } else {  // one more step along the major axis, keeping the slope
            // Dividing by the longer extent makes the step one pixel on the major axis: (0,0) to
            // (10,4) becomes (0,0) to (11,4.4).
            p1[0] += dx / major;
            p1[1] += dy / major;
        }
        std::memcpy(o + stride, p1, 8);
    }
}

// Triangles become a list (fans and strips keep each triangle's winding); lines a list.
void GlDevice::append_to_batch(const DrawCall& call, bool lines) {
    Batch& b = batch_;
    // A batch takes its stride and kind from its first draw; backend_draw flushes before a draw
    // that would mix them.
    if (b.count == 0) {
        b.stride = call.stride;
        b.lines = lines;
        b.data.clear();
    }
    if (lines) {
        extend_lines(call, b.data);
        b.count += call.primitive_count * 2;
        return;
    }
    uint32_t stride = call.stride;
    // Batched draws are never indexed, so vertices are read straight from first_vertex.
    const uint8_t* v = call.vertices + size_t(call.first_vertex) * stride;
    size_t start = b.data.size();
    b.data.resize(start + size_t(call.primitive_count) * 3 * stride);
    uint8_t* o = b.data.data() + start;
    auto put = [&](uint32_t k) {
        std::memcpy(o, v + size_t(k) * stride, stride);
        o += stride;
    };
    for (uint32_t t = 0; t < call.primitive_count; ++t) {
        switch (call.type) {
        case D3DPT_TRIANGLEFAN: put(0); put(t + 1); put(t + 2); break;
        // Odd triangles of a strip swap their first two vertices to keep the winding the same as
        // the even ones: triangle 1 takes vertices 2, 1, 3.
        case D3DPT_TRIANGLESTRIP:
            if (t & 1) { put(t + 1); put(t); put(t + 2); }
            else { put(t); put(t + 1); put(t + 2); }
            break;
        default: put(3 * t); put(3 * t + 1); put(3 * t + 2); break;
        }
    }
    // count is in vertices, three per triangle, which flush_batch divides back into primitives.
    b.count += call.primitive_count * 3;
}

void GlDevice::flush_batch() {
    if (batch_.count == 0) return;
    // The context is made current here because this can run from flush_pending, outside any draw.
    gl_activate(*shared_);
    DrawCall c;
    c.type = batch_.lines ? D3DPT_LINELIST : D3DPT_TRIANGLELIST;
    c.vertex_count = c.max_vertex = batch_.count;
    c.primitive_count = batch_.lines ? batch_.count / 2 : batch_.count / 3;
    c.vertices = batch_.data.data();
    c.stride = batch_.stride;
    batch_.count = 0;  // before drawing: nothing in the draw may flush again
    // The gathered lines went through extend_lines already, so draw_now must not lengthen them
    // again.
    draw_now(c, true);
}

void GlDevice::backend_draw(const DrawCall& call) {
    gl_activate(*shared_);
    bool lines = call.type == D3DPT_LINELIST || call.type == D3DPT_LINESTRIP;
    bool triangles = call.type == D3DPT_TRIANGLELIST || call.type == D3DPT_TRIANGLEFAN ||
                     call.type == D3DPT_TRIANGLESTRIP;
    // Only draws from memory without indices are gathered; buffer-backed and indexed draws go
    // straight to OpenGL after anything pending is flushed, which keeps the order of draws.
    bool batchable = !call.vb && !call.indexed && (lines || triangles);
    if (batch_.count && (!batchable || batch_.lines != lines || batch_.stride != call.stride))
        flush_batch();
    if (!batchable) {
        draw_now(call, false);
        return;
    }
    append_to_batch(call, lines);
    // The batch is flushed once its data passes 4 MiB, half the size of the vertex ring.
    if (batch_.data.size() > (4u << 20)) flush_batch();
}

void GlDevice::draw_now(const DrawCall& call, bool lines_extended) {
    // The current render target is bound on every draw.
    bind_target(target_.texture, target_.face, target_.level);
    uint8_t kinds[MAX_TEXTURE_STAGES];
    for (uint32_t i = 0; i < MAX_TEXTURE_STAGES; ++i) {
        BaseTexture* t = state_.textures[i];
        // Kind 0 is no texture, 1 a 2D texture and 2 a cube map, matching the sampler types the
        // fragment GLSL declares.
        kinds[i] = !t ? 0 : t->is_cube() ? 2 : 1;
    }
    VertexShader* vs = state_.shader;
    ProgramKey key = make_program_key(state_, kinds, call.type, vs && vs->program().writes_fog);
    if (vs) key.shader_id = vs->id();
    GlProgram* p = program_for(key);
    // Pipeline state, uniforms and textures are applied only after a program exists, so a draw
    // that is dropped changes none of them.
    if (!p) return;  // a program that does not build draws nothing
    bool pretransformed = !vs && (state_.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    apply_pipeline_state(pretransformed);
    gl.UseProgram(p->program);
    apply_uniforms(*p, key);
    bind_textures(key);

    bool lines = call.type == D3DPT_LINELIST || call.type == D3DPT_LINESTRIP;
    // Lines that were not gathered are extended here into scratch_ and streamed, and drawn as a
    // plain list from the start of that upload.
    if (lines && pretransformed && !lines_extended) {
        scratch_.clear();
        extend_lines(call, scratch_);
        size_t at = stream_vertices(scratch_.data(), scratch_.size());
        setup_attributes(state_.fvf, at, call.stride);
        gl.DrawArrays(GL_LINES, 0, GLsizei(call.primitive_count * 2));
        return;
    }
    GLenum mode = gl_primitive(call.type);
    size_t base;
    if (call.vb) {
        gl.BindBuffer(GL_ARRAY_BUFFER, gl_buffer_name(call.vb));
        base = call.vertex_offset;
    } else {
        // Memory vertices up to max_vertex are uploaded, so the first_vertex offset and indices
        // stay valid relative to the upload's start.
        size_t bytes = size_t(call.max_vertex) * call.stride;
        base = stream_vertices(call.vertices, bytes);
    }
    setup_attributes(state_.fvf, base, call.stride);
    if (!call.indexed) {
        gl.DrawArrays(mode, GLint(call.first_vertex), GLsizei(call.vertex_count));
        return;
    }
    size_t isize = call.index_format == D3DFMT_INDEX32 ? 4 : 2;
    GLenum itype = isize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT;
    size_t ioff;
    if (call.ib) {
        gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl_buffer_name(call.ib));
        ioff = call.index_offset;
    } else {
        // For indexed draws vertex_count is the number of indices, so that many indices are
        // uploaded.
        ioff = stream_indices(call.indices, call.vertex_count * isize);
    }
    // The offset is a byte position in the bound element buffer; OpenGL adds base_vertex to each
    // index when it fetches vertices.
    gl.DrawElementsBaseVertex(mode, GLsizei(call.vertex_count), itype,
                             reinterpret_cast<const void*>(ioff), call.base_vertex);
}

}  // namespace gfx
