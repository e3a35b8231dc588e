/*
 * Implements the reference-counted device objects. Each object shares a DeviceLife: default-pool
 * textures and buffers, every surface and every state block raise reset_blockers when built and
 * lower it when destroyed. The device hears of a destruction only while DeviceLife still points at
 * it. With a backend, a texture level's CPU copy exists only between lock and unlock, while a
 * buffer keeps its copy for good and uploads the locked range on unlock. A surface holds a
 * reference to its texture, so the texture outlives every surface taken from it.
 */
#include "platform/gfx/resources.h"

#include "platform/gfx/device_core.h"
#include "platform/gfx/device_state.h"

#include <algorithm>
#include <cstring>

namespace gfx {

Resource::Resource(std::shared_ptr<DeviceLife> life, bool blocks_reset)
    : life_(std::move(life)), blocks_reset_(blocks_reset) {
    if (blocks_reset_) ++life_->reset_blockers;
}

Resource::~Resource() {
    if (blocks_reset_) --life_->reset_blockers;
    if (life_->device) life_->device->object_destroyed(this);
}

uint32_t Resource::release() {
    uint32_t left = --refs_;
    if (left == 0) {
        // The device is told before delete; the destructor then reports object_destroyed.
        if (life_->device) life_->device->object_releasing();
        delete this;
    }
    return left;
}

// ---- textures ----

static uint32_t full_chain(uint32_t w, uint32_t h) {
    // Halves both sides, clamping each at 1, until both are 1; e.g. 8x2 goes 4x1, 2x1, 1x1, giving
    // 4 levels.
    uint32_t n = 1;
    while (w > 1 || h > 1) {
        w = std::max(1u, w / 2);
        h = std::max(1u, h / 2);
        ++n;
    }
    return n;
}

BaseTexture::BaseTexture(std::shared_ptr<DeviceLife> life, bool cube, uint32_t w, uint32_t h,
                         uint32_t levels, uint32_t usage, Format format, Pool pool,
                         bool blocks_reset)
    : Resource(std::move(life), blocks_reset && pool == D3DPOOL_DEFAULT), cube_(cube),
      width_(w), height_(h), usage_(usage), format_(format), pool_(pool) {
    uint32_t chain = full_chain(w, h);
    // Automatic generation always yields the full chain.
    levels_ = (levels == 0 || (usage & D3DUSAGE_AUTOGENMIPMAP)) ? chain : std::min(levels, chain);
    // One Level per face and level, laid out face by face to match level_at's face * levels_ +
    // level index.
    data_.resize((cube ? 6 : 1) * levels_);
}

BaseTexture::~BaseTexture() = default;

uint32_t BaseTexture::get_level_count() const {
    // levels_ still holds the full chain, so get_level_desc and surfaces reach every level even
    // when this reports 1.
    return (usage_ & D3DUSAGE_AUTOGENMIPMAP) ? 1 : levels_;
}

// The right shift halves once per level and clamps at 1: width 640 gives 320 at level 1 and 1 at
// level 10.
uint32_t BaseTexture::level_width(uint32_t level) const { return std::max(1u, width_ >> level); }
uint32_t BaseTexture::level_height(uint32_t level) const { return std::max(1u, height_ >> level); }

Result BaseTexture::get_level_desc(uint32_t level, SurfaceDesc* desc) const {
    if (!desc || level >= levels_) return D3DERR_INVALIDCALL;
    *desc = SurfaceDesc{format_, usage_, pool_, level_width(level), level_height(level)};
    return D3D_OK;
}

void BaseTexture::generate_mip_sub_levels() {
    if (backend_) backend_->mark_level0_changed();
}

void BaseTexture::rendered_into(uint32_t face, uint32_t level) {
    if (!backend_) return;
    // Only level 0 of an autogen texture feeds its sub-levels, so changes to other levels need no
    // notice.
    if (level == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP)) backend_->mark_level0_changed();
    (void)face;
}

std::vector<uint8_t> BaseTexture::read_level(uint32_t face, uint32_t level) {
    size_t bytes = size_t(level_width(level)) * level_height(level) * 4;
    Level& l = level_at(face, level);
    // Without a backend the CPU copy is the contents; a level never written is sized and zeroed
    // first, so it reads as zeros. With a backend a fresh download is returned and the level's
    // copy is left alone.
    if (!backend_) {
        if (l.data.size() != bytes) l.data.assign(bytes, 0);
        return l.data;
    }
    std::vector<uint8_t> out(bytes);
    backend_->download(face, level, out.data());
    return out;
}

Result BaseTexture::lock_impl(uint32_t face, uint32_t level, LockedRect* out, const Rect* rect,
                              uint32_t flags) {
    if (!out || face >= (cube_ ? 6u : 1u) || level >= levels_) return D3DERR_INVALIDCALL;
    if ((usage_ & D3DUSAGE_AUTOGENMIPMAP) && level != 0) return D3DERR_INVALIDCALL;
    if (usage_ & D3DUSAGE_RENDERTARGET) return D3DERR_INVALIDCALL;  // not lockable
    Level& l = level_at(face, level);
    if (l.locked) return D3DERR_INVALIDCALL;
    uint32_t w = level_width(level), h = level_height(level);
    if (rect && (rect->left < 0 || rect->top < 0 || rect->right > int32_t(w) ||
                 rect->bottom > int32_t(h) || rect->left >= rect->right ||
                 rect->top >= rect->bottom))
        return D3DERR_INVALIDCALL;
    size_t bytes = size_t(w) * h * 4;
    // With a backend the copy is normally absent because unlock drops it, so it is sized and
    // zeroed here. Unless the caller discards, the backend's contents are then downloaded; with a
    // discard, the zeroed or old bytes are handed out.
    if (l.data.size() != bytes) {
        l.data.assign(bytes, 0);
        if (backend_ && !(flags & D3DLOCK_DISCARD)) backend_->download(face, level, l.data.data());
    } else if (backend_ && !(flags & D3DLOCK_DISCARD)) {
        backend_->download(face, level, l.data.data());
    }
    l.locked = true;
    out->pitch = int32_t(w * 4);
    // bits points at the rectangle's top-left pixel while pitch stays the full row; e.g. left 2,
    // top 3 in a 16-wide level starts (3*16+2)*4 = 200 bytes in.
    size_t start = rect ? (size_t(rect->top) * w + rect->left) * 4 : 0;
    out->bits = l.data.data() + start;
    return D3D_OK;
}

Result BaseTexture::unlock_impl(uint32_t face, uint32_t level) {
    if (face >= (cube_ ? 6u : 1u) || level >= levels_) return D3DERR_INVALIDCALL;
    Level& l = level_at(face, level);
    if (!l.locked) return D3DERR_INVALIDCALL;
    l.locked = false;
    // The whole level is uploaded, not just the locked rectangle, and swapping with an empty
    // vector frees the copy's capacity too.
    if (backend_) {
        backend_->upload(face, level, l.data.data());
        std::vector<uint8_t>().swap(l.data);
        if (level == 0 && (usage_ & D3DUSAGE_AUTOGENMIPMAP)) backend_->mark_level0_changed();
    }
    return D3D_OK;
}

Result BaseTexture::surface_impl(uint32_t face, uint32_t level, Surface** out) {
    if (!out || face >= (cube_ ? 6u : 1u) || level >= levels_) return D3DERR_INVALIDCALL;
    *out = new Surface(life_, this, face, level);
    return D3D_OK;
}

Texture::Texture(std::shared_ptr<DeviceLife> life, uint32_t w, uint32_t h, uint32_t levels,
                 uint32_t usage, Format format, Pool pool, bool blocks_reset)
    : BaseTexture(std::move(life), false, w, h, levels, usage, format, pool, blocks_reset) {}

CubeTexture::CubeTexture(std::shared_ptr<DeviceLife> life, uint32_t edge, uint32_t levels,
                         uint32_t usage, Format format, Pool pool)
    : BaseTexture(std::move(life), true, edge, edge, levels, usage, format, pool, true) {}

Surface::Surface(std::shared_ptr<DeviceLife> life, BaseTexture* texture, uint32_t face,
                 uint32_t level)
    : Resource(std::move(life), true), texture_(texture), face_(face), level_(level) {
    texture_->add_ref();
}

Surface::~Surface() { texture_->release(); }

Result Surface::get_desc(SurfaceDesc* desc) const { return texture_->get_level_desc(level_, desc); }

// ---- buffers ----

Buffer::Buffer(std::shared_ptr<DeviceLife> life, uint32_t length, uint32_t usage, Pool pool)
    : Resource(std::move(life), pool == D3DPOOL_DEFAULT), data_(length), usage_(usage),
      pool_(pool) {}

Result Buffer::lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
    // An offset equal to the length passes; with size 0 it locks an empty range, and unlock then
    // uploads nothing.
    if (!data || locked_ || offset > data_.size()) return D3DERR_INVALIDCALL;
    if (size == 0) size = uint32_t(data_.size()) - offset;  // 0 = to the end
    // offset was checked above, so length minus offset cannot wrap; e.g. length 100, offset 60,
    // size 50 fails because 50 > 40.
    if (size > data_.size() - offset) return D3DERR_INVALIDCALL;
    (void)flags;  // the copy is the contents; a discard just gets overwritten
    locked_ = true;
    lock_offset_ = offset;
    lock_size_ = size;
    *data = data_.data() + offset;
    return D3D_OK;
}

Result Buffer::unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    if (backend_ && lock_size_) backend_->upload(lock_offset_, lock_size_, data_.data() + lock_offset_);
    return D3D_OK;
}

// ---- shaders and state blocks ----

VertexShader::VertexShader(std::shared_ptr<DeviceLife> life, std::vector<uint32_t> tokens,
                           std::shared_ptr<const ShaderProgram> program, uint64_t id)
    : Resource(std::move(life), false), tokens_(std::move(tokens)),
      program_(std::move(program)), id_(id) {}

StateBlock::StateBlock(std::shared_ptr<DeviceLife> life, DeviceCore* device,
                       std::unique_ptr<StateRecord> record)
    : Resource(std::move(life), true), device_(device), record_(std::move(record)) {}

StateBlock::~StateBlock() {
    if (life_->device) device_->state_block_destroyed(this);
}

Result StateBlock::apply() {
    // apply and capture work through device_, so both refuse once DeviceLife reports the device
    // gone.
    if (!life_->device) return D3DERR_INVALIDCALL;
    return device_->apply_record(*record_);
}

Result StateBlock::capture() {
    if (!life_->device) return D3DERR_INVALIDCALL;
    device_->capture_record(*record_);
    return D3D_OK;
}

}  // namespace gfx
