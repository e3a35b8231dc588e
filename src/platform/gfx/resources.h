// Device objects: reference-counted like their Direct3D 9 counterparts. Each object
// keeps its data on the CPU side where the device needs it and hands uploads to the
// backend that created it (none for the recording device).
#pragma once
#include "platform/gfx/d3d_types.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace gfx {

class DeviceCore;
struct StateRecord;

// Shared between a device and its objects; counts the objects that must be gone
// before the device can be reset, and outlives the device when objects do.
struct DeviceLife {
    int reset_blockers = 0;
    DeviceCore* device = nullptr;  // null once the device is gone
};

class Resource {
public:
    Resource(const Resource&) = delete;
    Resource& operator=(const Resource&) = delete;
    uint32_t add_ref() { return ++refs_; }
    uint32_t release();  // deletes the object when the count reaches 0
    uint32_t ref_count() const { return refs_; }

protected:
    Resource(std::shared_ptr<DeviceLife> life, bool blocks_reset);
    virtual ~Resource();
    std::shared_ptr<DeviceLife> life_;

private:
    uint32_t refs_ = 1;
    bool blocks_reset_;
};

// What a backend does when texture contents change.
class TextureBackend {
public:
    virtual ~TextureBackend() = default;
    virtual void upload(uint32_t face, uint32_t level, const uint8_t* bgra) = 0;
    virtual void download(uint32_t face, uint32_t level, uint8_t* bgra) = 0;
    virtual void mark_level0_changed() = 0;  // regenerate sub-levels before next use
};

class Surface;

// 2D and cube textures, A8R8G8B8. Level 0 is the largest.
class BaseTexture : public Resource {
public:
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    bool is_cube() const { return cube_; }
    Pool pool() const { return pool_; }
    uint32_t usage() const { return usage_; }
    Format format() const { return format_; }
    // Levels that exist (the full chain for auto-generated textures).
    uint32_t level_total() const { return levels_; }
    // As Direct3D reports it: 1 for textures with automatic mip generation.
    uint32_t get_level_count() const;
    void generate_mip_sub_levels();
    Result get_level_desc(uint32_t level, SurfaceDesc* desc) const;
    uint32_t level_width(uint32_t level) const;
    uint32_t level_height(uint32_t level) const;

    // Contents of a level as the device holds them (read back where needed).
    std::vector<uint8_t> read_level(uint32_t face, uint32_t level);
    // The backend notifies that rendering or a copy changed level 0.
    void rendered_into(uint32_t face, uint32_t level);

    TextureBackend* backend() const { return backend_.get(); }
    void set_backend(std::unique_ptr<TextureBackend> b) { backend_ = std::move(b); }

protected:
    BaseTexture(std::shared_ptr<DeviceLife> life, bool cube, uint32_t w, uint32_t h,
                uint32_t levels, uint32_t usage, Format format, Pool pool, bool blocks_reset);
    ~BaseTexture() override;
    Result lock_impl(uint32_t face, uint32_t level, LockedRect* out, const Rect* rect,
                     uint32_t flags);
    Result unlock_impl(uint32_t face, uint32_t level);
    Result surface_impl(uint32_t face, uint32_t level, Surface** out);

private:
    struct Level {
        std::vector<uint8_t> data;  // CPU copy; kept only without a backend or while locked
        bool locked = false;
    };
    Level& level_at(uint32_t face, uint32_t level) { return data_[face * levels_ + level]; }
    bool cube_;
    uint32_t width_, height_, levels_, usage_;
    Format format_;
    Pool pool_;
    std::vector<Level> data_;
    std::unique_ptr<TextureBackend> backend_;
    friend class DeviceCore;
};

class Texture : public BaseTexture {
public:
    Texture(std::shared_ptr<DeviceLife> life, uint32_t w, uint32_t h, uint32_t levels,
            uint32_t usage, Format format, Pool pool, bool blocks_reset = true);
    Result lock_rect(uint32_t level, LockedRect* out, const Rect* rect, uint32_t flags) {
        return lock_impl(0, level, out, rect, flags);
    }
    Result unlock_rect(uint32_t level) { return unlock_impl(0, level); }
    Result get_surface_level(uint32_t level, Surface** out) { return surface_impl(0, level, out); }
};

class CubeTexture : public BaseTexture {
public:
    CubeTexture(std::shared_ptr<DeviceLife> life, uint32_t edge, uint32_t levels,
                uint32_t usage, Format format, Pool pool);
    Result lock_rect(CubeFace face, uint32_t level, LockedRect* out, const Rect* rect,
                     uint32_t flags) {
        return lock_impl(face, level, out, rect, flags);
    }
    Result unlock_rect(CubeFace face, uint32_t level) { return unlock_impl(face, level); }
    Result get_cube_map_surface(CubeFace face, uint32_t level, Surface** out) {
        return surface_impl(face, level, out);
    }
};

// One level (of one face) of a texture; the back buffer is a texture of the device.
class Surface : public Resource {
public:
    Surface(std::shared_ptr<DeviceLife> life, BaseTexture* texture, uint32_t face,
            uint32_t level);
    Result get_desc(SurfaceDesc* desc) const;
    BaseTexture* texture() const { return texture_; }
    uint32_t face() const { return face_; }
    uint32_t level() const { return level_; }
    uint32_t width() const { return texture_->level_width(level_); }
    uint32_t height() const { return texture_->level_height(level_); }

private:
    ~Surface() override;
    BaseTexture* texture_;  // referenced
    uint32_t face_, level_;
};

class BufferBackend {
public:
    virtual ~BufferBackend() = default;
    virtual void upload(size_t offset, size_t size, const uint8_t* data) = 0;
};

// Vertex and index buffers keep a CPU copy: locks hand out that copy, unlock uploads it.
class Buffer : public Resource {
public:
    uint32_t length() const { return uint32_t(data_.size()); }
    uint32_t usage() const { return usage_; }
    Pool pool() const { return pool_; }
    Result lock(uint32_t offset, uint32_t size, void** data, uint32_t flags);
    Result unlock();
    const uint8_t* contents() const { return data_.data(); }
    BufferBackend* backend() const { return backend_.get(); }
    void set_backend(std::unique_ptr<BufferBackend> b) { backend_ = std::move(b); }

protected:
    Buffer(std::shared_ptr<DeviceLife> life, uint32_t length, uint32_t usage, Pool pool);

private:
    std::vector<uint8_t> data_;
    uint32_t usage_;
    Pool pool_;
    bool locked_ = false;
    size_t lock_offset_ = 0, lock_size_ = 0;
    std::unique_ptr<BufferBackend> backend_;
};

class VertexBuffer : public Buffer {
public:
    VertexBuffer(std::shared_ptr<DeviceLife> life, uint32_t length, uint32_t usage,
                 uint32_t fvf, Pool pool)
        : Buffer(std::move(life), length, usage, pool), fvf_(fvf) {}
    uint32_t fvf() const { return fvf_; }

private:
    uint32_t fvf_;
};

class IndexBuffer : public Buffer {
public:
    IndexBuffer(std::shared_ptr<DeviceLife> life, uint32_t length, uint32_t usage,
                Format format, Pool pool)
        : Buffer(std::move(life), length, usage, pool), format_(format) {}
    Format format() const { return format_; }

private:
    Format format_;
};

struct ShaderProgram;  // decoded token stream (vs_decode.h)

class VertexShader : public Resource {
public:
    VertexShader(std::shared_ptr<DeviceLife> life, std::vector<uint32_t> tokens,
                 std::shared_ptr<const ShaderProgram> program, uint64_t id);
    const std::vector<uint32_t>& tokens() const { return tokens_; }
    const ShaderProgram& program() const { return *program_; }
    uint64_t id() const { return id_; }  // unique per device, keys generated programs

private:
    std::vector<uint32_t> tokens_;
    std::shared_ptr<const ShaderProgram> program_;
    uint64_t id_;
};

// A recorded set of states; apply() sets exactly those states on the device.
class StateBlock : public Resource {
public:
    StateBlock(std::shared_ptr<DeviceLife> life, DeviceCore* device,
               std::unique_ptr<StateRecord> record);
    Result apply();
    Result capture();
    const StateRecord& record() const { return *record_; }

private:
    ~StateBlock() override;
    DeviceCore* device_;
    std::unique_ptr<StateRecord> record_;
};

}  // namespace gfx
