// DeviceCore: the part of a device every implementation shares — state with its
// defaults, validation of arguments, state-block recording, object creation and the
// lost / not-reset cycle. Implementations add the drawing through the backend hooks.
#pragma once
#include "platform/gfx/device.h"
#include "platform/gfx/device_state.h"

#include <initializer_list>
#include <memory>
#include <vector>

namespace gfx {

// Whether devices pass each public call to note_call (the recording device of the tests
// reads them); the size-optimised player, which has no recording device, leaves the calls
// and their names out.
#ifdef CORVANE_SMALL_PLAYER
inline constexpr bool kRecordsCalls = false;
#else
inline constexpr bool kRecordsCalls = true;
#endif

// One validated draw as the backend receives it.
struct DrawCall {
    PrimitiveType type = D3DPT_TRIANGLELIST;
    uint32_t primitive_count = 0;
    uint32_t vertex_count = 0;  // vertices read by a non-indexed draw, or indices read
    // Vertex data: a buffer (vb set) or memory. first_vertex counts from data start.
    VertexBuffer* vb = nullptr;
    const uint8_t* vertices = nullptr;  // start of the vertex data (buffer copy + offset)
    uint32_t vertex_offset = 0;         // byte offset inside vb
    uint32_t stride = 0;
    uint32_t first_vertex = 0;
    // Index data (indexed draws).
    bool indexed = false;
    IndexBuffer* ib = nullptr;
    const uint8_t* indices = nullptr;  // first index used
    uint32_t index_offset = 0;         // byte offset of the first index inside ib
    Format index_format = D3DFMT_INDEX32;
    int32_t base_vertex = 0;
    uint32_t max_vertex = 0;  // highest vertex index the draw reads (after base), + 1
};

uint32_t primitive_vertex_count(PrimitiveType type, uint32_t primitive_count);  // 0 = bad
uint32_t fvf_stride(uint32_t fvf);  // 0 for a format without a position

class DeviceCore : public Device {
public:
    ~DeviceCore() override;

    Result test_cooperative_level() override;
    Result reset(PresentParameters& params) override;
    Result begin_scene() override;
    Result end_scene() override;
    Result present() override;
    const PresentParameters& present_parameters() const override { return params_; }
    void simulate_device_lost(bool can_reset) override;

    Result clear(uint32_t rect_count, const Rect* rects, uint32_t flags, uint32_t color,
                 float z, uint32_t stencil) override;
    Result set_viewport(const Viewport& viewport) override;
    Result get_viewport(Viewport* viewport) const override;
    Result set_scissor_rect(const Rect& rect) override;
    Result get_scissor_rect(Rect* rect) const override;
    Result set_transform(TransformState which, const float* matrix16) override;
    Result get_transform(TransformState which, float* matrix16) const override;
    Result set_render_state(RenderState state, uint32_t value) override;
    Result get_render_state(RenderState state, uint32_t* value) const override;
    Result set_texture_stage_state(uint32_t stage, TextureStageState state,
                                   uint32_t value) override;
    Result get_texture_stage_state(uint32_t stage, TextureStageState state,
                                   uint32_t* value) const override;
    Result set_sampler_state(uint32_t sampler, SamplerState state, uint32_t value) override;
    Result get_sampler_state(uint32_t sampler, SamplerState state,
                             uint32_t* value) const override;
    Result set_texture(uint32_t stage, BaseTexture* texture) override;
    BaseTexture* get_texture(uint32_t stage) const override;

    Result create_texture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                          Format format, Pool pool, Texture** out) override;
    Result create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage, Format format,
                               Pool pool, CubeTexture** out) override;
    Result create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                VertexBuffer** out) override;
    Result create_index_buffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                               IndexBuffer** out) override;

    Result set_fvf(uint32_t fvf) override;
    uint32_t get_fvf() const override { return state_.fvf; }
    Result set_stream_source(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                             uint32_t stride) override;
    Result set_indices(IndexBuffer* buffer) override;
    Result draw_primitive(PrimitiveType type, uint32_t start_vertex,
                          uint32_t primitive_count) override;
    Result draw_indexed_primitive(PrimitiveType type, int32_t base_vertex, uint32_t min_index,
                                  uint32_t vertex_count, uint32_t start_index,
                                  uint32_t primitive_count) override;
    Result draw_primitive_up(PrimitiveType type, uint32_t primitive_count,
                             const void* vertices, uint32_t stride) override;
    Result draw_indexed_primitive_up(PrimitiveType type, uint32_t min_index,
                                     uint32_t vertex_count, uint32_t primitive_count,
                                     const void* indices, Format index_format,
                                     const void* vertices, uint32_t stride) override;

    using Device::create_vertex_shader;
    Result create_vertex_shader(const uint32_t* tokens, VertexShader** out,
                                size_t token_limit) override;
    Result set_vertex_shader(VertexShader* shader) override;
    VertexShader* get_vertex_shader() const override { return state_.shader; }
    Result set_vertex_shader_constant_f(uint32_t start, const float* data,
                                        uint32_t vec4_count) override;
    Result get_vertex_shader_constant_f(uint32_t start, float* data,
                                        uint32_t vec4_count) const override;

    Result begin_state_block() override;
    Result end_state_block(StateBlock** out) override;

    Result set_render_target(uint32_t index, Surface* surface) override;
    Result get_render_target(uint32_t index, Surface** out) override;
    Result get_back_buffer(uint32_t swap_chain, uint32_t index, uint32_t type,
                           Surface** out) override;
    Result stretch_rect(Surface* source, const Rect* source_rect, Surface* dest,
                        const Rect* dest_rect, TextureFilter filter) override;
    Result read_surface(Surface* surface, std::vector<uint8_t>& bgra) override;

    // Used by StateBlock and by destroyed objects.
    Result apply_record(const StateRecord& record);
    void capture_record(StateRecord& record) const;
    void object_destroyed(const Resource* object);
    void object_releasing() { flush_pending(); }  // an object is about to go
    void state_block_destroyed(StateBlock* block);

    const DeviceState& state() const { return state_; }
    BaseTexture* render_target_texture() const { return target_.texture; }
    uint32_t render_target_face() const { return target_.face; }
    uint32_t render_target_level() const { return target_.level; }
    bool is_recording_block() const { return recording_ != nullptr; }

protected:
    explicit DeviceCore(const PresentParameters& params);
    void create_back_buffer();  // call from the implementation's constructor

    // Hooks for the implementation.
    virtual void attach_texture(BaseTexture&) {}
    virtual void attach_buffer(Buffer&) {}
    virtual void backend_reset() {}
    virtual void backend_clear(const Rect& area, uint32_t flags, uint32_t color, float z,
                               uint32_t stencil) = 0;
    virtual void backend_draw(const DrawCall& call) = 0;
    virtual void backend_present() {}
    virtual void backend_stretch(Surface& src, const Rect& sr, Surface& dst, const Rect& dr) = 0;
    virtual void backend_object_destroyed(const Resource*) {}
    // Draws held back for batching must reach the target before the state they were
    // made with changes.
    virtual void flush_pending() {}
    // Each public call, for the recording device.
    virtual void note_call(const char* /*name*/, std::initializer_list<uint32_t> /*args*/) {}
    void note(const char* name, std::initializer_list<uint32_t> args) {
        if constexpr (kRecordsCalls) note_call(name, args);
    }

    std::shared_ptr<DeviceLife> life_;
    PresentParameters params_;
    DeviceState state_;
    Texture* back_buffer_ = nullptr;  // owned; does not block a reset
    struct Target { BaseTexture* texture = nullptr; uint32_t face = 0, level = 0; } target_;

private:
    bool lost_ = false, can_reset_ = false, in_scene_ = false;
    std::unique_ptr<StateRecord> recording_;
    std::vector<StateBlock*> blocks_;
    uint64_t next_shader_id_ = 1;

    bool record(const StateEntry& e);  // true when recorded instead of applied
    Result draw(DrawCall& call);
    Result check_indices(DrawCall& call, uint32_t vertex_limit);
    Rect clear_area() const;
    void reset_state();
};

}  // namespace gfx
