// The state that selects a generated GLSL program: the vertex side (fixed-function
// inputs or a vertex shader) and the texture-stage combiner with alpha test and fog.
#pragma once
#include "platform/gfx/device_state.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace gfx {

struct ShaderProgram;

struct StageKey {
    uint8_t color_op, color_arg[3];  // arg1, arg2, arg0
    uint8_t alpha_op, alpha_arg[3];
    uint8_t result, coord_index, texture_kind;  // kind: 0 none, 1 2D, 2 cube
    uint8_t pad;
};

struct ProgramKey {
    uint64_t shader_id;      // 0: fixed-function vertex processing
    uint32_t fvf;
    uint8_t lighting;        // fixed function: 0 off, 1 on with vertex alpha, 2 on, alpha 0
    uint8_t vertex_fog;      // fixed function vertex fog mode (0 none)
    uint8_t point_scale;     // fixed function point scaling
    uint8_t varyings;        // texture coordinate varyings passed on
    uint8_t stage_count;     // stages before the first disabled one
    uint8_t alpha_func;      // D3DCMP_ALWAYS when the alpha test is off
    uint8_t fog;             // 0 off, 1 interpolated factor, 2 + mode: per-pixel (table) fog
    uint8_t sprite;          // point sprite coordinates replace the stage coordinates
    uint8_t specular_add;
    uint8_t pad[7];
    StageKey stages[MAX_TEXTURE_STAGES];

    bool operator==(const ProgramKey& o) const { return std::memcmp(this, &o, sizeof o) == 0; }
};

struct ProgramKeyHash {
    size_t operator()(const ProgramKey& k) const {
        const auto* p = reinterpret_cast<const uint8_t*>(&k);
        uint64_t h = 1469598103934665603ull;
        for (size_t i = 0; i < sizeof k; ++i) h = (h ^ p[i]) * 1099511628211ull;
        return size_t(h);
    }
};

// texture_kinds[i]: 0 no texture, 1 2D, 2 cube, for the textures bound to stage i.
ProgramKey make_program_key(const DeviceState& s, const uint8_t* texture_kinds,
                            PrimitiveType type, bool shader_writes_fog);

std::string vertex_glsl(const ProgramKey& key, const ShaderProgram* shader);
std::string fragment_glsl(const ProgramKey& key);

// Attribute locations shared by the fixed-function inputs and shader declarations.
enum AttributeLocation : uint32_t {
    ATTR_POSITION = 0, ATTR_NORMAL = 1, ATTR_PSIZE = 2, ATTR_DIFFUSE = 3, ATTR_SPECULAR = 4,
    ATTR_TEXCOORD0 = 5, ATTR_COUNT = 13,
};

}  // namespace gfx
