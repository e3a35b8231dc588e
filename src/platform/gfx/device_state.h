// The state a device holds, with Direct3D 9's defaults, and the record a state block
// keeps.
#pragma once
#include "platform/gfx/d3d_types.h"

#include <array>
#include <vector>

namespace gfx {

class BaseTexture;
class VertexShader;
class VertexBuffer;
class IndexBuffer;
class Resource;

constexpr uint32_t VS_CONSTANT_COUNT = 256;
// Transform slots: world, view, projection, texture 0..7.
constexpr uint32_t TRANSFORM_SLOTS = 11;
int transform_slot(TransformState which);  // -1 for an unknown id

using Matrix16 = std::array<float, 16>;
const Matrix16& identity16();

struct DeviceState {
    uint32_t render[RENDER_STATE_COUNT];
    uint32_t stage[MAX_TEXTURE_STAGES][TEXTURE_STAGE_STATE_COUNT];
    uint32_t sampler[MAX_SAMPLERS][SAMPLER_STATE_COUNT];
    BaseTexture* textures[MAX_SAMPLERS];
    Matrix16 transforms[TRANSFORM_SLOTS];
    Viewport viewport;
    Rect scissor;
    VertexShader* shader;
    uint32_t fvf;
    VertexBuffer* stream;
    uint32_t stream_offset, stream_stride;
    IndexBuffer* indices;
    float vs_const[VS_CONSTANT_COUNT][4];

    // Direct3D 9's defaults for a render target of the given size.
    void set_defaults(uint32_t target_width, uint32_t target_height);
    uint32_t rs(RenderState s) const { return render[s]; }
    float rs_float(RenderState s) const { return bits_float(render[s]); }
    uint32_t tss(uint32_t st, TextureStageState s) const { return stage[st][s]; }
    uint32_t samp(uint32_t sm, SamplerState s) const { return sampler[sm][s]; }
};

// One recorded state setting.
struct StateEntry {
    enum Kind : uint8_t {
        RENDER, STAGE, SAMPLER, TEXTURE, TRANSFORM, VIEWPORT, SCISSOR, SHADER, FVF,
        STREAM, INDICES, VS_CONST,
    };
    Kind kind;
    uint32_t index = 0;  // stage, sampler, transform id, constant register
    uint32_t id = 0;     // state id within its kind
    uint32_t value = 0;  // value, stream offset
    uint32_t value2 = 0; // stream stride
    const Resource* object = nullptr;  // texture, shader, buffer (not referenced)
    std::array<float, 16> data{};       // matrix, viewport/scissor fields, constant
};

struct StateRecord {
    std::vector<StateEntry> entries;  // one per state; the last set value wins
    void put(const StateEntry& e);
    const StateEntry* find(StateEntry::Kind kind, uint32_t index, uint32_t id) const;
    void forget(const Resource* object);  // an object was destroyed: drop its entries
};

}  // namespace gfx
