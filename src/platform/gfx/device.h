// gfx::Device: the Direct3D 9 operations the program uses, with Direct3D 9's numbers,
// defaults and rules. Implementations: GlDevice (OpenGL 3.3) and RecordingDevice.
//
// Objects come back with one reference, as on Direct3D 9; drop it with release().
// The device does not keep bound objects alive: destroying an object unbinds it.
// Matrices are 16 floats, row-major, used with row vectors (p' = p * M).
#pragma once
#include "platform/gfx/d3d_types.h"
#include "platform/gfx/resources.h"

namespace gfx {

class Device {
public:
    virtual ~Device() = default;

    // Device lifetime.
    virtual Result test_cooperative_level() = 0;
    // Fails (D3DERR_INVALIDCALL) while any default-pool object, state block or surface
    // reference is alive; all state returns to the defaults.
    virtual Result reset(PresentParameters& params) = 0;
    virtual Result begin_scene() = 0;
    virtual Result end_scene() = 0;
    virtual Result present() = 0;
    virtual const PresentParameters& present_parameters() const = 0;
    // Test hook: the device becomes lost; with can_reset it reports "not reset".
    virtual void simulate_device_lost(bool can_reset) = 0;

    // Clear of target (colour), depth and stencil inside the viewport (and the scissor
    // rectangle when the scissor test is on), optionally only in the given rectangles.
    virtual Result clear(uint32_t rect_count, const Rect* rects, uint32_t flags,
                         uint32_t color, float z, uint32_t stencil) = 0;
    virtual Result set_viewport(const Viewport& viewport) = 0;
    virtual Result get_viewport(Viewport* viewport) const = 0;
    virtual Result set_scissor_rect(const Rect& rect) = 0;
    virtual Result get_scissor_rect(Rect* rect) const = 0;

    virtual Result set_transform(TransformState which, const float* matrix16) = 0;
    virtual Result get_transform(TransformState which, float* matrix16) const = 0;
    virtual Result set_render_state(RenderState state, uint32_t value) = 0;
    virtual Result get_render_state(RenderState state, uint32_t* value) const = 0;
    virtual Result set_texture_stage_state(uint32_t stage, TextureStageState state,
                                           uint32_t value) = 0;
    virtual Result get_texture_stage_state(uint32_t stage, TextureStageState state,
                                           uint32_t* value) const = 0;
    virtual Result set_sampler_state(uint32_t sampler, SamplerState state, uint32_t value) = 0;
    virtual Result get_sampler_state(uint32_t sampler, SamplerState state,
                                     uint32_t* value) const = 0;
    virtual Result set_texture(uint32_t stage, BaseTexture* texture) = 0;
    virtual BaseTexture* get_texture(uint32_t stage) const = 0;

    // Resources. levels 0 = full chain. Render targets need the default pool.
    virtual Result create_texture(uint32_t width, uint32_t height, uint32_t levels,
                                  uint32_t usage, Format format, Pool pool, Texture** out) = 0;
    virtual Result create_cube_texture(uint32_t edge, uint32_t levels, uint32_t usage,
                                       Format format, Pool pool, CubeTexture** out) = 0;
    virtual Result create_vertex_buffer(uint32_t length, uint32_t usage, uint32_t fvf,
                                        Pool pool, VertexBuffer** out) = 0;
    virtual Result create_index_buffer(uint32_t length, uint32_t usage, Format format,
                                       Pool pool, IndexBuffer** out) = 0;

    // Vertex data and drawing. Counts are primitive counts.
    virtual Result set_fvf(uint32_t fvf) = 0;
    virtual uint32_t get_fvf() const = 0;
    virtual Result set_stream_source(uint32_t stream, VertexBuffer* buffer, uint32_t offset,
                                     uint32_t stride) = 0;
    virtual Result set_indices(IndexBuffer* buffer) = 0;
    virtual Result draw_primitive(PrimitiveType type, uint32_t start_vertex,
                                  uint32_t primitive_count) = 0;
    virtual Result draw_indexed_primitive(PrimitiveType type, int32_t base_vertex,
                                          uint32_t min_index, uint32_t vertex_count,
                                          uint32_t start_index, uint32_t primitive_count) = 0;
    // From memory; afterwards stream 0 (and for the indexed form the indices) are unset.
    virtual Result draw_primitive_up(PrimitiveType type, uint32_t primitive_count,
                                     const void* vertices, uint32_t stride) = 0;
    virtual Result draw_indexed_primitive_up(PrimitiveType type, uint32_t min_index,
                                             uint32_t vertex_count, uint32_t primitive_count,
                                             const void* indices, Format index_format,
                                             const void* vertices, uint32_t stride) = 0;

    // Vertex shaders from vs_1_1 / vs_2_0 token streams (validated; bad streams fail).
    // token_limit bounds the scan of a stream that lacks its end token.
    virtual Result create_vertex_shader(const uint32_t* tokens, VertexShader** out,
                                        size_t token_limit) = 0;
    Result create_vertex_shader(const uint32_t* tokens, VertexShader** out) {
        return create_vertex_shader(tokens, out, 65536);
    }
    virtual Result set_vertex_shader(VertexShader* shader) = 0;
    virtual VertexShader* get_vertex_shader() const = 0;
    virtual Result set_vertex_shader_constant_f(uint32_t start, const float* data,
                                                uint32_t vec4_count) = 0;
    virtual Result get_vertex_shader_constant_f(uint32_t start, float* data,
                                                uint32_t vec4_count) const = 0;

    // State blocks: state calls between begin and end are recorded, not applied.
    virtual Result begin_state_block() = 0;
    virtual Result end_state_block(StateBlock** out) = 0;

    // Render targets and copies.
    virtual Result set_render_target(uint32_t index, Surface* surface) = 0;
    virtual Result get_render_target(uint32_t index, Surface** out) = 0;
    virtual Result get_back_buffer(uint32_t swap_chain, uint32_t index, uint32_t type,
                                   Surface** out) = 0;
    virtual Result stretch_rect(Surface* source, const Rect* source_rect, Surface* dest,
                                const Rect* dest_rect, TextureFilter filter) = 0;
    // Reads a surface as width * height pixels, bytes B, G, R, A, top row first.
    virtual Result read_surface(Surface* surface, std::vector<uint8_t>& bgra) = 0;
};

}  // namespace gfx
