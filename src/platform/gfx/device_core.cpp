/*
 * Implements the Device interface once for every backend: each public call checks its arguments
 * against Direct3D 9's rules, keeps the current state in state_, and passes the actual work to the
 * backend_* hooks (clear, draw, stretch, present, reset, object destroyed). Setters share one
 * pattern: validate, then either store a StateEntry in the open state-block recording and return,
 * or call flush_pending when the stored value changes and then store it. Created objects receive
 * life_, the shared DeviceLife that points back at this device and counts reset blockers. The
 * constructor does not create the back buffer, so create_back_buffer must run before any call that
 * uses target_ or back_buffer_. While the device is lost, clear, draw and stretch_rect still
 * validate their arguments but return success without drawing.
 */
#include "platform/gfx/device_core.h"

#include "platform/gfx/vs_decode.h"

#include <algorithm>
#include <cstring>

namespace gfx {

// Returns how many vertices n primitives of this type consume, for example 4 triangle-strip
// primitives need 4 + 2 = 6 vertices. It returns 0 for n == 0, for an unknown type, and for n
// above 2^26; that bound keeps 3 * n within 32 bits. Callers treat 0 as an invalid call.
uint32_t primitive_vertex_count(PrimitiveType type, uint32_t n) {
    if (n == 0 || n > (1u << 26)) return 0;
    switch (type) {
    case D3DPT_POINTLIST: return n;
    case D3DPT_LINELIST: return 2 * n;
    case D3DPT_LINESTRIP: return n + 1;
    case D3DPT_TRIANGLELIST: return 3 * n;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN: return n + 2;
    }
    return 0;
}

// Returns the byte size of one vertex described by the FVF bits, or 0 when the position type is
// not recognised. For example, XYZ | DIFFUSE | TEX1 with 2-float coordinates gives 12 + 4 + 8 =
// 24.
uint32_t fvf_stride(uint32_t fvf) {
    uint32_t size = 0;
    switch (fvf & D3DFVF_POSITION_MASK) {
    case D3DFVF_XYZ: size = 12; break;
    case D3DFVF_XYZRHW: size = 16; break;
    case D3DFVF_XYZW: size = 16; break;
    // Blend-weight positions add one 4-byte float for each step of 2 in the position field: 0x006
    // gives 12 + 4 = 16 bytes and 0x00E gives 12 + 20 = 32.
    case 0x006: case 0x008: case 0x00A: case 0x00C: case 0x00E:
        size = 12 + 4 * (((fvf & D3DFVF_POSITION_MASK) - 4) / 2);
        break;
    default: return 0;
    }
    if (fvf & D3DFVF_NORMAL) size += 12;
    if (fvf & D3DFVF_PSIZE) size += 4;
    if (fvf & D3DFVF_DIFFUSE) size += 4;
    if (fvf & D3DFVF_SPECULAR) size += 4;
    // At most 8 coordinate sets are counted. The size of set i comes from the 2-bit field at bit
    // 16 + 2i, where 0, 1, 2 and 3 mean 2, 3, 4 and 1 floats.
    uint32_t sets = std::min(8u, (fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
    for (uint32_t i = 0; i < sets; ++i) {
        static const uint32_t floats[4] = {2, 3, 4, 1};
        size += 4 * floats[(fvf >> (16 + 2 * i)) & 3];
    }
    return size;
}

// A zero back-buffer size becomes 1, so the default viewport built by set_defaults is never empty.
// life_->device lets created objects reach this device, and the destructor sets it back to null so
// objects that outlive the device find no device.
DeviceCore::DeviceCore(const PresentParameters& params)
    : life_(std::make_shared<DeviceLife>()), params_(params) {
    life_->device = this;
    if (params_.back_buffer_width == 0) params_.back_buffer_width = 1;
    if (params_.back_buffer_height == 0) params_.back_buffer_height = 1;
    state_.set_defaults(params_.back_buffer_width, params_.back_buffer_height);
}

DeviceCore::~DeviceCore() {
    if (back_buffer_) back_buffer_->release();
    life_->device = nullptr;
}

void DeviceCore::create_back_buffer() {
    // The back buffer is an A8R8G8B8 default-pool render target with a single level. Making it the
    // target (face 0, level 0) is also what object_destroyed and reset_state fall back to.
    back_buffer_ = new Texture(life_, params_.back_buffer_width, params_.back_buffer_height, 1,
                               D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, false);
    attach_texture(*back_buffer_);
    target_ = Target{back_buffer_, 0, 0};
}

// ---- lifetime ----

Result DeviceCore::test_cooperative_level() {
    note("test_cooperative_level", {});
    if (!lost_) return D3D_OK;
    // lost_ is cleared only by a successful reset. can_reset_ picks between the two lost codes.
    return can_reset_ ? D3DERR_DEVICENOTRESET : D3DERR_DEVICELOST;
}

// Only sets flags. present, clear, draws and stretch_rect then read lost_.
void DeviceCore::simulate_device_lost(bool can_reset) {
    lost_ = true;
    can_reset_ = can_reset;
}

void DeviceCore::reset_state() {
    state_.set_defaults(params_.back_buffer_width, params_.back_buffer_height);
    target_ = Target{back_buffer_, 0, 0};
    // Dropping recording_ abandons a state block that is still being recorded, and the scene flag
    // is cleared, so the caller starts with no scene open.
    recording_.reset();
    in_scene_ = false;
}

Result DeviceCore::reset(PresentParameters& params) {
    note("reset", {params.back_buffer_width, params.back_buffer_height});
    // Every check comes before any change, so a refused reset leaves parameters, back buffer and
    // state as they were. reset_blockers in the shared DeviceLife is the count that is checked.
    if (lost_ && !can_reset_) return D3DERR_DEVICELOST;
    if (life_->reset_blockers > 0) return D3DERR_INVALIDCALL;
    if (params.back_buffer_width == 0 || params.back_buffer_height == 0 ||
        params.back_buffer_width > 16384 || params.back_buffer_height > 16384)
        return D3DERR_INVALIDCALL;
    // flush_pending runs while the old parameters and back buffer still exist. The back buffer is
    // then rebuilt at the new size before reset_state uses that size for the default viewport, and
    // only after that is the backend told.
    flush_pending();
    params_ = params;
    back_buffer_->release();
    back_buffer_ = nullptr;
    create_back_buffer();
    reset_state();
    backend_reset();
    lost_ = false;
    return D3D_OK;
}

Result DeviceCore::begin_scene() {
    note("begin_scene", {});
    // Scenes do not nest: a second begin_scene without end_scene is refused, and so is end_scene
    // without a begin.
    if (in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = true;
    return D3D_OK;
}

Result DeviceCore::end_scene() {
    note("end_scene", {});
    if (!in_scene_) return D3DERR_INVALIDCALL;
    in_scene_ = false;
    return D3D_OK;
}

Result DeviceCore::present() {
    note("present", {});
    // A lost device reports lost before the open-scene check, so present during a scene on a lost
    // device returns D3DERR_DEVICELOST.
    if (lost_) return D3DERR_DEVICELOST;
    if (in_scene_) return D3DERR_INVALIDCALL;
    backend_present();
    return D3D_OK;
}

// ---- recording ----

bool DeviceCore::record(const StateEntry& e) {
    // Returns true while a state block is being recorded. Each setter then returns straight away,
    // so recorded calls neither change state_ nor trigger flush_pending.
    if (!recording_) return false;
    recording_->put(e);
    return true;
}

Result DeviceCore::begin_state_block() {
    note("begin_state_block", {});
    // Recordings do not nest.
    if (recording_) return D3DERR_INVALIDCALL;
    recording_ = std::make_unique<StateRecord>();
    return D3D_OK;
}

Result DeviceCore::end_state_block(StateBlock** out) {
    note("end_state_block", {});
    if (!recording_ || !out) return D3DERR_INVALIDCALL;
    // Ownership of the recording moves into the block, which leaves recording_ null, so the
    // setters apply directly again. blocks_ lists the live blocks so that object_destroyed can
    // clean their entries; state_block_destroyed removes a block from it.
    auto* block = new StateBlock(life_, this, std::move(recording_));
    blocks_.push_back(block);
    *out = block;
    return D3D_OK;
}

void DeviceCore::state_block_destroyed(StateBlock* block) {
    blocks_.erase(std::remove(blocks_.begin(), blocks_.end(), block), blocks_.end());
}

// Removes every reference to a dying object: bound textures, shader, stream and indices are set to
// null, a render target on it falls back to the back buffer, and any entries in live blocks or in
// the open recording are forgotten. Then the backend is told. This is how the rule that destroying
// an object unbinds it is kept.
void DeviceCore::object_destroyed(const Resource* object) {
    for (auto& t : state_.textures)
        if (t == object) t = nullptr;
    if (state_.shader == object) state_.shader = nullptr;
    if (state_.stream == object) state_.stream = nullptr;
    if (state_.indices == object) state_.indices = nullptr;
    if (target_.texture == object) target_ = Target{back_buffer_, 0, 0};
    for (StateBlock* b : blocks_) const_cast<StateRecord&>(b->record()).forget(object);
    if (recording_) recording_->forget(object);
    backend_object_destroyed(object);
}

// Replays the entries in stored order through the public setters, so each one is validated and
// triggers flush_pending as a direct call would; the setters' results are ignored. It is refused
// while recording, so a block cannot be applied into another recording.
Result DeviceCore::apply_record(const StateRecord& record) {
    note("apply_state_block", {uint32_t(record.entries.size())});
    if (recording_) return D3DERR_INVALIDCALL;
    for (const StateEntry& e : record.entries) {
        switch (e.kind) {
        case StateEntry::RENDER: set_render_state(RenderState(e.id), e.value); break;
        case StateEntry::STAGE:
            set_texture_stage_state(e.index, TextureStageState(e.id), e.value);
            break;
        case StateEntry::SAMPLER: set_sampler_state(e.index, SamplerState(e.id), e.value); break;
        case StateEntry::TEXTURE:
            set_texture(e.index, static_cast<BaseTexture*>(const_cast<Resource*>(e.object)));
            break;
        case StateEntry::TRANSFORM: set_transform(TransformState(e.index), e.data.data()); break;
        case StateEntry::VIEWPORT:
            // Viewport width and height travel as floats in data. Targets are at most 16384 pixels
            // wide, well below 2^24, so the round trip is exact.
            set_viewport(Viewport{e.value, e.value2, uint32_t(e.data[0]), uint32_t(e.data[1]),
                                  e.data[2], e.data[3]});
            break;
        case StateEntry::SCISSOR:
            set_scissor_rect(Rect{int32_t(e.data[0]), int32_t(e.data[1]), int32_t(e.data[2]),
                                  int32_t(e.data[3])});
            break;
        case StateEntry::SHADER:
            set_vertex_shader(static_cast<VertexShader*>(const_cast<Resource*>(e.object)));
            break;
        case StateEntry::FVF: set_fvf(e.value); break;
        case StateEntry::STREAM:
            set_stream_source(0, static_cast<VertexBuffer*>(const_cast<Resource*>(e.object)),
                              e.value, e.value2);
            break;
        case StateEntry::INDICES:
            set_indices(static_cast<IndexBuffer*>(const_cast<Resource*>(e.object)));
            break;
        // Each VS_CONST entry holds one vec4, because set_vertex_shader_constant_f records one
        // entry per register.
        case StateEntry::VS_CONST: set_vertex_shader_constant_f(e.index, e.data.data(), 1); break;
        }
    }
    return D3D_OK;
}

// Refreshes an existing record from the current state: each entry keeps its kind and index and
// takes the current values. No entries are added or removed, so a block captures only what it
// recorded.
void DeviceCore::capture_record(StateRecord& record) const {
    for (StateEntry& e : record.entries) {
        switch (e.kind) {
        case StateEntry::RENDER: e.value = state_.render[e.id]; break;
        case StateEntry::STAGE: e.value = state_.stage[e.index][e.id]; break;
        case StateEntry::SAMPLER: e.value = state_.sampler[e.index][e.id]; break;
        case StateEntry::TEXTURE: e.object = state_.textures[e.index]; break;
        case StateEntry::TRANSFORM:
            e.data = state_.transforms[transform_slot(TransformState(e.index))];
            break;
        case StateEntry::VIEWPORT:
            e.value = state_.viewport.x;
            e.value2 = state_.viewport.y;
            e.data[0] = float(state_.viewport.width);
            e.data[1] = float(state_.viewport.height);
            e.data[2] = state_.viewport.min_z;
            e.data[3] = state_.viewport.max_z;
            break;
        case StateEntry::SCISSOR:
            e.data[0] = float(state_.scissor.left);
            e.data[1] = float(state_.scissor.top);
            e.data[2] = float(state_.scissor.right);
            e.data[3] = float(state_.scissor.bottom);
            break;
        case StateEntry::SHADER: e.object = state_.shader; break;
        case StateEntry::FVF: e.value = state_.fvf; break;
        case StateEntry::STREAM:
            e.object = state_.stream;
            e.value = state_.stream_offset;
            e.value2 = state_.stream_stride;
            break;
        case StateEntry::INDICES: e.object = state_.indices; break;
        case StateEntry::VS_CONST:
            std::memcpy(e.data.data(), state_.vs_const[e.index], 16);
            break;
        }
    }
}

// ---- states ----

Result DeviceCore::set_viewport(const Viewport& v) {
    // The rectangle is checked against the current target level's size, even while recording. The
    // sums are 64-bit, so x = 0xFFFFFFFF with width 2 cannot wrap into range.
    note("set_viewport", {v.x, v.y, v.width, v.height});
    SurfaceDesc d;
    target_.texture->get_level_desc(target_.level, &d);
    if (v.width == 0 || v.height == 0 || uint64_t(v.x) + v.width > d.width ||
        uint64_t(v.y) + v.height > d.height)
        return D3DERR_INVALIDCALL;
    StateEntry e{StateEntry::VIEWPORT};
    e.value = v.x;
    e.value2 = v.y;
    e.data[0] = float(v.width);
    e.data[1] = float(v.height);
    e.data[2] = v.min_z;
    e.data[3] = v.max_z;
    if (record(e)) return D3D_OK;
    // Comparing all the bytes of the struct means any difference, floats included, triggers
    // flush_pending. An identical viewport skips it.
    if (std::memcmp(&state_.viewport, &v, sizeof v) != 0) flush_pending();
    state_.viewport = v;
    return D3D_OK;
}

Result DeviceCore::get_viewport(Viewport* v) const {
    if (!v) return D3DERR_INVALIDCALL;
    *v = state_.viewport;
    return D3D_OK;
}

// The scissor rectangle is not validated; clear_area intersects it with the viewport when
// scissoring is enabled.
Result DeviceCore::set_scissor_rect(const Rect& r) {
    note("set_scissor_rect", {uint32_t(r.left), uint32_t(r.top), uint32_t(r.right),
                                   uint32_t(r.bottom)});
    StateEntry e{StateEntry::SCISSOR};
    e.data = {float(r.left), float(r.top), float(r.right), float(r.bottom)};
    if (record(e)) return D3D_OK;
    if (std::memcmp(&state_.scissor, &r, sizeof r) != 0) flush_pending();
    state_.scissor = r;
    return D3D_OK;
}

Result DeviceCore::get_scissor_rect(Rect* r) const {
    if (!r) return D3DERR_INVALIDCALL;
    *r = state_.scissor;
    return D3D_OK;
}

Result DeviceCore::set_transform(TransformState which, const float* m) {
    note("set_transform", {uint32_t(which)});
    // transform_slot is negative for transform states that have no slot, and those are refused.
    int slot = transform_slot(which);
    if (slot < 0 || !m) return D3DERR_INVALIDCALL;
    StateEntry e{StateEntry::TRANSFORM};
    e.index = which;
    std::copy(m, m + 16, e.data.begin());
    if (record(e)) return D3D_OK;
    // 64 bytes is all 16 floats of the matrix.
    if (std::memcmp(state_.transforms[slot].data(), m, 64) != 0) flush_pending();
    std::copy(m, m + 16, state_.transforms[slot].begin());
    return D3D_OK;
}

Result DeviceCore::get_transform(TransformState which, float* m) const {
    int slot = transform_slot(which);
    if (slot < 0 || !m) return D3DERR_INVALIDCALL;
    std::copy(state_.transforms[slot].begin(), state_.transforms[slot].end(), m);
    return D3D_OK;
}

Result DeviceCore::set_render_state(RenderState s, uint32_t value) {
    note("set_render_state", {uint32_t(s), value});
    // The range checks in these setters and getters come before the state arrays are indexed.
    if (s >= RENDER_STATE_COUNT) return D3DERR_INVALIDCALL;
    StateEntry e{StateEntry::RENDER};
    e.id = s;
    e.value = value;
    if (record(e)) return D3D_OK;
    if (state_.render[s] != value) flush_pending();
    state_.render[s] = value;
    return D3D_OK;
}

Result DeviceCore::get_render_state(RenderState s, uint32_t* value) const {
    if (s >= RENDER_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = state_.render[s];
    return D3D_OK;
}

Result DeviceCore::set_texture_stage_state(uint32_t stage, TextureStageState s, uint32_t value) {
    note("set_texture_stage_state", {stage, uint32_t(s), value});
    if (stage >= MAX_TEXTURE_STAGES || s >= TEXTURE_STAGE_STATE_COUNT) return D3DERR_INVALIDCALL;
    StateEntry e{StateEntry::STAGE};
    e.index = stage;
    e.id = s;
    e.value = value;
    if (record(e)) return D3D_OK;
    if (state_.stage[stage][s] != value) flush_pending();
    state_.stage[stage][s] = value;
    return D3D_OK;
}

Result DeviceCore::get_texture_stage_state(uint32_t stage, TextureStageState s,
                                           uint32_t* value) const {
    if (stage >= MAX_TEXTURE_STAGES || s >= TEXTURE_STAGE_STATE_COUNT || !value)
        return D3DERR_INVALIDCALL;
    *value = state_.stage[stage][s];
    return D3D_OK;
}

Result DeviceCore::set_sampler_state(uint32_t sampler, SamplerState s, uint32_t value) {
    note("set_sampler_state", {sampler, uint32_t(s), value});
    if (sampler >= MAX_SAMPLERS || s >= SAMPLER_STATE_COUNT) return D3DERR_INVALIDCALL;
    StateEntry e{StateEntry::SAMPLER};
    e.index = sampler;
    e.id = s;
    e.value = value;
    if (record(e)) return D3D_OK;
    if (state_.sampler[sampler][s] != value) flush_pending();
    state_.sampler[sampler][s] = value;
    return D3D_OK;
}

Result DeviceCore::get_sampler_state(uint32_t sampler, SamplerState s, uint32_t* value) const {
    if (sampler >= MAX_SAMPLERS || s >= SAMPLER_STATE_COUNT || !value) return D3DERR_INVALIDCALL;
    *value = state_.sampler[sampler][s];
    return D3D_OK;
}

// Only the pointer is stored, and texture stages are bounded by MAX_SAMPLERS. A null texture
// unbinds the stage.
Result DeviceCore::set_texture(uint32_t stage, BaseTexture* texture) {
    note("set_texture", {stage, texture ? 1u : 0u});
    if (stage >= MAX_SAMPLERS) return D3DERR_INVALIDCALL;
    StateEntry e{StateEntry::TEXTURE};
    e.index = stage;
    e.object = texture;
    if (record(e)) return D3D_OK;
    if (state_.textures[stage] != texture) flush_pending();
    state_.textures[stage] = texture;
    return D3D_OK;
}

BaseTexture* DeviceCore::get_texture(uint32_t stage) const {
    return stage < MAX_SAMPLERS ? state_.textures[stage] : nullptr;
}

Result DeviceCore::set_fvf(uint32_t fvf) {
    note("set_fvf", {fvf});
    StateEntry e{StateEntry::FVF};
    e.value = fvf;
    if (record(e)) return D3D_OK;
    if (state_.fvf != fvf) flush_pending();
    state_.fvf = fvf;
    return D3D_OK;
}

Result DeviceCore::set_stream_source(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                                     uint32_t stride) {
    note("set_stream_source", {stream, offset, stride});
    if (stream != 0) return D3DERR_INVALIDCALL;  // the program uses one stream
    StateEntry e{StateEntry::STREAM};
    e.object = buffer;
    e.value = offset;
    e.value2 = stride;
    if (record(e)) return D3D_OK;
    // Unlike the other setters, stream and index changes call flush_pending without comparing, so
    // setting the same buffer again still flushes.
    flush_pending();
    state_.stream = buffer;
    state_.stream_offset = offset;
    state_.stream_stride = stride;
    return D3D_OK;
}

Result DeviceCore::set_indices(IndexBuffer* buffer) {
    note("set_indices", {});
    StateEntry e{StateEntry::INDICES};
    e.object = buffer;
    if (record(e)) return D3D_OK;
    flush_pending();
    state_.indices = buffer;
    return D3D_OK;
}

Result DeviceCore::set_vertex_shader(VertexShader* shader) {
    note("set_vertex_shader", {shader ? uint32_t(shader->id()) : 0u});
    StateEntry e{StateEntry::SHADER};
    e.object = shader;
    if (record(e)) return D3D_OK;
    if (state_.shader != shader) flush_pending();
    state_.shader = shader;
    return D3D_OK;
}

Result DeviceCore::set_vertex_shader_constant_f(uint32_t start, const float* data,
                                                uint32_t count) {
    note("set_vertex_shader_constant_f", {start, count});
    // Checking count against VS_CONSTANT_COUNT - start, after start < VS_CONSTANT_COUNT is known,
    // cannot overflow, whereas start + count could wrap for a huge count.
    if (!data || start >= VS_CONSTANT_COUNT || count > VS_CONSTANT_COUNT - start)
        return D3DERR_INVALIDCALL;
    for (uint32_t i = 0; i < count; ++i) {
        StateEntry e{StateEntry::VS_CONST};
        e.index = start + i;
        std::copy(data + 4 * i, data + 4 * i + 4, e.data.begin());
        // Each register is recorded or compared separately, so only registers whose contents
        // change trigger flush_pending.
        if (record(e)) continue;
        if (std::memcmp(state_.vs_const[start + i], data + 4 * i, 16) != 0) flush_pending();
        std::memcpy(state_.vs_const[start + i], data + 4 * i, 16);
    }
    return D3D_OK;
}

Result DeviceCore::get_vertex_shader_constant_f(uint32_t start, float* data,
                                                uint32_t count) const {
    if (!data || start >= VS_CONSTANT_COUNT || count > VS_CONSTANT_COUNT - start)
        return D3DERR_INVALIDCALL;
    std::memcpy(data, state_.vs_const[start], size_t(count) * 16);
    return D3D_OK;
}

// ---- objects ----

static bool texture_args_ok(uint32_t w, uint32_t h, uint32_t usage, Format format, Pool pool) {
    if (w == 0 || h == 0 || w > 8192 || h > 8192) return false;
    if (format != D3DFMT_A8R8G8B8 && format != D3DFMT_X8R8G8B8) return false;
    if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return false;
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && pool == D3DPOOL_SYSTEMMEM) return false;
    return pool <= D3DPOOL_SCRATCH;
}

Result DeviceCore::create_texture(uint32_t width, uint32_t height, uint32_t levels,
                                  uint32_t usage, Format format, Pool pool, Texture** out) {
    note("create_texture", {width, height, levels, usage, uint32_t(format), uint32_t(pool)});
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!texture_args_ok(width, height, usage, format, pool)) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && levels > 1) return D3DERR_INVALIDCALL;
    auto* t = new Texture(life_, width, height, levels, usage, format, pool);
    attach_texture(*t);
    *out = t;
    return D3D_OK;
}

Result DeviceCore::create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage,
                                       Format format, Pool pool, CubeTexture** out) {
    note("create_cube_texture", {edge, levels, usage, uint32_t(format), uint32_t(pool)});
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Cube faces have a tighter limit of 4096 on top of the shared checks.
    if (!texture_args_ok(edge, edge, usage, format, pool) || edge > 4096) return D3DERR_INVALIDCALL;
    if ((usage & D3DUSAGE_AUTOGENMIPMAP) && levels > 1) return D3DERR_INVALIDCALL;
    auto* t = new CubeTexture(life_, edge, levels, usage, format, pool);
    attach_texture(*t);
    *out = t;
    return D3D_OK;
}

// 256 MiB, the largest vertex or index buffer accepted.
constexpr uint32_t MAX_BUFFER_BYTES = 256u << 20;

Result DeviceCore::create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                        VertexBuffer** out) {
    note("create_vertex_buffer", {length, usage, fvf, uint32_t(pool)});
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // The FVF of a vertex buffer is stored as given and not checked here; draws check strides
    // against the device's FVF instead.
    if (length == 0 || length > MAX_BUFFER_BYTES || pool > D3DPOOL_SCRATCH)
        return D3DERR_INVALIDCALL;
    auto* b = new VertexBuffer(life_, length, usage, fvf, pool);
    attach_buffer(*b);
    *out = b;
    return D3D_OK;
}

Result DeviceCore::create_index_buffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                       IndexBuffer** out) {
    note("create_index_buffer", {length, usage, uint32_t(format), uint32_t(pool)});
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (length == 0 || length > MAX_BUFFER_BYTES || pool > D3DPOOL_SCRATCH ||
        (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    auto* b = new IndexBuffer(life_, length, usage, format, pool);
    attach_buffer(*b);
    *out = b;
    return D3D_OK;
}

Result DeviceCore::create_vertex_shader(const uint32_t* tokens, VertexShader** out,
                                        size_t token_limit) {
    note("create_vertex_shader", {});
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    if (!tokens) return D3DERR_INVALIDCALL;
    std::vector<uint32_t> stream;
    std::string unread;  // Direct3D says no more than D3DERR_INVALIDCALL
    // decode_vertex_shader fills stream and returns the decoded program, or null when the tokens
    // are refused. The text it leaves in unread is not reported anywhere. Ids come from a counter
    // that increases with every shader created.
    auto program = decode_vertex_shader(tokens, token_limit, &stream, unread);
    if (!program) return D3DERR_INVALIDCALL;
    *out = new VertexShader(life_, std::move(stream), std::move(program), next_shader_id_++);
    return D3D_OK;
}

// ---- drawing ----

Rect DeviceCore::clear_area() const {
    // The area is the viewport, narrowed to the scissor rectangle when scissoring is on. It can
    // come out empty (left >= right), in which case nothing is cleared.
    const Viewport& v = state_.viewport;
    Rect r{int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    if (state_.render[D3DRS_SCISSORTESTENABLE]) {
        r.left = std::max(r.left, state_.scissor.left);
        r.top = std::max(r.top, state_.scissor.top);
        r.right = std::min(r.right, state_.scissor.right);
        r.bottom = std::min(r.bottom, state_.scissor.bottom);
    }
    return r;
}

Result DeviceCore::clear(uint32_t rect_count, const Rect* rects, uint32_t flags, uint32_t color,
                         float z, uint32_t stencil) {
    note("clear", {rect_count, flags, color, float_bits(z), stencil});
    // Only the three low flag bits are valid, and at least one must be set. Depth or stencil
    // clears need the automatic depth-stencil buffer.
    if (flags == 0 || (flags & ~7u)) return D3DERR_INVALIDCALL;
    if ((flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && !params_.enable_auto_depth_stencil)
        return D3DERR_INVALIDCALL;
    if (rect_count && !rects) return D3DERR_INVALIDCALL;
    // Argument errors are still reported while the device is lost; otherwise the clear succeeds
    // without doing anything.
    if (lost_) return D3D_OK;
    Rect area = clear_area();
    // Each rectangle is clipped to the area, and empty results are skipped. For example, area
    // {0,0,640,480} and rect {600,400,700,500} clear {600,400,640,480}.
    auto one = [&](Rect r) {
        r.left = std::max(r.left, area.left);
        r.top = std::max(r.top, area.top);
        r.right = std::min(r.right, area.right);
        r.bottom = std::min(r.bottom, area.bottom);
        if (r.left < r.right && r.top < r.bottom) backend_clear(r, flags, color, z, stencil);
    };
    if (rect_count == 0) one(area);
    for (uint32_t i = 0; i < rect_count; ++i) one(rects[i]);
    // A target clear marks the target level as rendered into, whether or not any rectangle
    // survived clipping.
    if (flags & D3DCLEAR_TARGET) target_.texture->rendered_into(target_.face, target_.level);
    return D3D_OK;
}

// Reads one index for each vertex the primitives consume. memcpy allows indices at any alignment.
// Adding base_vertex in 64 bits catches both negative and too-large results, and max_vertex
// becomes the highest vertex used plus one. For example, indices {0,1,2} with base 5 and limit 10
// give max_vertex 8.
Result DeviceCore::check_indices(DrawCall& call, uint32_t vertex_limit) {
    uint32_t hi = 0;
    bool wide = call.index_format == D3DFMT_INDEX32;
    for (uint32_t i = 0; i < call.vertex_count; ++i) {
        uint32_t v;
        if (wide) std::memcpy(&v, call.indices + 4 * i, 4);
        else { uint16_t s; std::memcpy(&s, call.indices + 2 * i, 2); v = s; }
        int64_t at = int64_t(v) + call.base_vertex;
        if (at < 0 || at >= int64_t(vertex_limit)) return D3DERR_INVALIDCALL;
        hi = std::max(hi, uint32_t(at));
    }
    call.max_vertex = hi + 1;
    return D3D_OK;
}

Result DeviceCore::draw(DrawCall& call) {
    // While lost, draws succeed without reaching the backend. Otherwise the target level is marked
    // as rendered into after the backend draws.
    if (lost_) return D3D_OK;
    backend_draw(call);
    target_.texture->rendered_into(target_.face, target_.level);
    return D3D_OK;
}

// With a vertex shader any nonzero stride is accepted. Without one the FVF must be recognised and
// the stride at least its vertex size, so a stride that passes is never 0.
static bool stride_fits(uint32_t fvf, uint32_t stride, VertexShader* shader) {
    if (shader) return stride > 0;
    uint32_t need = fvf_stride(fvf);
    return need != 0 && stride >= need;
}

Result DeviceCore::draw_primitive(PrimitiveType type, uint32_t start_vertex, uint32_t n) {
    note("draw_primitive", {uint32_t(type), start_vertex, n});
    uint32_t count = primitive_vertex_count(type, n);
    VertexBuffer* vb = state_.stream;
    if (!count || !vb || !stride_fits(state_.fvf, state_.stream_stride, state_.shader))
        return D3DERR_INVALIDCALL;
    // Computed in 64 bits. For example, offset 0, start_vertex 2, one triangle (3 vertices) and
    // stride 24 reach byte 120, so the buffer must hold at least 120 bytes.
    uint64_t end = state_.stream_offset + uint64_t(start_vertex + uint64_t(count)) * state_.stream_stride;
    if (end > vb->length()) return D3DERR_INVALIDCALL;
    DrawCall c;
    c.type = type;
    c.primitive_count = n;
    c.vertex_count = count;
    c.vb = vb;
    c.vertices = vb->contents() + state_.stream_offset;
    c.vertex_offset = state_.stream_offset;
    c.stride = state_.stream_stride;
    c.first_vertex = start_vertex;
    c.max_vertex = start_vertex + count;
    return draw(c);
}

Result DeviceCore::draw_indexed_primitive(PrimitiveType type, int32_t base_vertex,
                                          uint32_t min_index, uint32_t vertex_count,
                                          uint32_t start_index, uint32_t n) {
    note("draw_indexed_primitive",
              {uint32_t(type), uint32_t(base_vertex), min_index, vertex_count, start_index, n});
    uint32_t count = primitive_vertex_count(type, n);
    VertexBuffer* vb = state_.stream;
    IndexBuffer* ib = state_.indices;
    if (!count || !vb || !ib || !stride_fits(state_.fvf, state_.stream_stride, state_.shader))
        return D3DERR_INVALIDCALL;
    uint32_t isize = ib->format() == D3DFMT_INDEX32 ? 4 : 2;
    // The index range must fit in the buffer; the 64-bit product avoids wrapping.
    if ((uint64_t(start_index) + count) * isize > ib->length()) return D3DERR_INVALIDCALL;
    if (state_.stream_offset > vb->length()) return D3DERR_INVALIDCALL;
    DrawCall c;
    c.type = type;
    c.primitive_count = n;
    c.vertex_count = count;
    c.vb = vb;
    c.vertices = vb->contents() + state_.stream_offset;
    c.vertex_offset = state_.stream_offset;
    c.stride = state_.stream_stride;
    c.indexed = true;
    c.ib = ib;
    c.indices = ib->contents() + size_t(start_index) * isize;
    c.index_offset = start_index * isize;
    c.index_format = ib->format();
    c.base_vertex = base_vertex;
    // The number of whole vertices after the stream offset; stride_fits has already ruled out a
    // zero stride. For example, length 1000, offset 40 and stride 24 give 40 vertices, so every
    // index plus base_vertex must be below 40.
    uint32_t limit = (vb->length() - state_.stream_offset) / state_.stream_stride;
    if (failed(check_indices(c, limit))) return D3DERR_INVALIDCALL;
    return draw(c);
}

Result DeviceCore::draw_primitive_up(PrimitiveType type, uint32_t n, const void* vertices,
                                     uint32_t stride) {
    note("draw_primitive_up", {uint32_t(type), n, stride});
    uint32_t count = primitive_vertex_count(type, n);
    if (!count || !vertices || !stride_fits(state_.fvf, stride, state_.shader))
        return D3DERR_INVALIDCALL;
    // Drawing from memory leaves stream 0 unset, as the interface promises.
    state_.stream = nullptr;  // nothing batched reads the stream
    state_.stream_offset = state_.stream_stride = 0;
    DrawCall c;
    c.type = type;
    c.primitive_count = n;
    c.vertex_count = count;
    c.vertices = static_cast<const uint8_t*>(vertices);
    c.stride = stride;
    // Vertices are read from the caller's memory, starting at its first vertex.
    c.max_vertex = count;
    return draw(c);
}

Result DeviceCore::draw_indexed_primitive_up(PrimitiveType type, uint32_t min_index,
                                             uint32_t vertex_count, uint32_t n,
                                             const void* indices, Format index_format,
                                             const void* vertices, uint32_t stride) {
    note("draw_indexed_primitive_up", {uint32_t(type), min_index, vertex_count, n,
                                            uint32_t(index_format), stride});
    // Indices are checked only against min_index + vertex_count, so an index below min_index is
    // still accepted.
    uint32_t count = primitive_vertex_count(type, n);
    if (!count || !indices || !vertices || !stride_fits(state_.fvf, stride, state_.shader) ||
        (index_format != D3DFMT_INDEX16 && index_format != D3DFMT_INDEX32))
        return D3DERR_INVALIDCALL;
    state_.stream = nullptr;
    state_.stream_offset = state_.stream_stride = 0;
    state_.indices = nullptr;
    DrawCall c;
    c.type = type;
    c.primitive_count = n;
    c.vertex_count = count;
    c.vertices = static_cast<const uint8_t*>(vertices);
    c.stride = stride;
    c.indexed = true;
    c.indices = static_cast<const uint8_t*>(indices);
    c.index_format = index_format;
    // The caller names the vertex range; indices outside it are refused.
    if (failed(check_indices(c, min_index + vertex_count))) return D3DERR_INVALIDCALL;
    return draw(c);
}

// ---- targets ----

Result DeviceCore::set_render_target(uint32_t index, Surface* surface) {
    note("set_render_target", {index});
    // Only target 0 is supported, and the surface's texture must have been created as a render
    // target.
    if (index != 0 || !surface) return D3DERR_INVALIDCALL;
    if (!(surface->texture()->usage() & D3DUSAGE_RENDERTARGET)) return D3DERR_INVALIDCALL;
    flush_pending();
    target_ = Target{surface->texture(), surface->face(), surface->level()};
    // The viewport is set to the whole new target directly, without going through set_viewport, so
    // this change is never recorded into a state block. The scissor rectangle is left as it was.
    state_.viewport = Viewport{0, 0, surface->width(), surface->height(), 0.0f, 1.0f};
    return D3D_OK;
}

Result DeviceCore::get_render_target(uint32_t index, Surface** out) {
    if (index != 0 || !out) return D3DERR_INVALIDCALL;
    *out = new Surface(life_, target_.texture, target_.face, target_.level);
    return D3D_OK;
}

Result DeviceCore::get_back_buffer(uint32_t swap_chain, uint32_t index, uint32_t type,
                                   Surface** out) {
    if (!out) return D3DERR_INVALIDCALL;
    *out = nullptr;
    // Only swap chain 0, back buffer 0 of the mono type is accepted; *out stays null when refused.
    if (swap_chain != 0 || index != 0 || type != D3DBACKBUFFER_TYPE_MONO)
        return D3DERR_INVALIDCALL;
    *out = new Surface(life_, back_buffer_, 0, 0);
    return D3D_OK;
}

// True when the rectangle is non-empty and lies inside the surface.
static bool rect_inside(const Rect& r, const Surface& s) {
    return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom &&
           r.right <= int32_t(s.width()) && r.bottom <= int32_t(s.height());
}

Result DeviceCore::stretch_rect(Surface* src, const Rect* sr, Surface* dst, const Rect* dr,
                                TextureFilter filter) {
    note("stretch_rect", {uint32_t(filter)});
    if (!src || !dst || filter > D3DTEXF_LINEAR) return D3DERR_INVALIDCALL;
    // Copying a level onto itself is refused, even between rectangles that do not overlap.
    if (src->texture() == dst->texture() && src->face() == dst->face() &&
        src->level() == dst->level())
        return D3DERR_INVALIDCALL;
    if (!(src->texture()->usage() & D3DUSAGE_RENDERTARGET) ||
        !(dst->texture()->usage() & D3DUSAGE_RENDERTARGET))
        return D3DERR_INVALIDCALL;
    // A null rectangle means the whole surface. The two rectangles may differ in size, and the
    // backend scales between them.
    Rect s = sr ? *sr : Rect{0, 0, int32_t(src->width()), int32_t(src->height())};
    Rect d = dr ? *dr : Rect{0, 0, int32_t(dst->width()), int32_t(dst->height())};
    if (!rect_inside(s, *src) || !rect_inside(d, *dst)) return D3DERR_INVALIDCALL;
    if (lost_) return D3D_OK;
    backend_stretch(*src, s, *dst, d);
    dst->texture()->rendered_into(dst->face(), dst->level());
    return D3D_OK;
}

Result DeviceCore::read_surface(Surface* surface, std::vector<uint8_t>& bgra) {
    if (!surface) return D3DERR_INVALIDCALL;
    // Takes whatever read_level returns for the surface's face and level, including while the
    // device is lost.
    bgra = surface->texture()->read_level(surface->face(), surface->level());
    return D3D_OK;
}

}  // namespace gfx
