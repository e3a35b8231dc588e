/*
 * Builds a ProgramKey from device state. Vertex-side fields are set only for fixed-function,
 * non-pretransformed vertices. Fog mode and alpha function come next, then one StageKey per stage
 * up to the first disabled or invalid colour op. varyings ends as one more than the highest
 * coord_index of a stage that reads a texture.
 */
#include "platform/gfx/gl_program_key.h"

#include <algorithm>

namespace gfx {

namespace {

bool op_valid(uint32_t op) { return op >= D3DTOP_DISABLE && op <= D3DTOP_LERP; }

// Arguments an operation reads: bit 0 arg1, bit 1 arg2, bit 2 arg0.
uint32_t args_read(uint32_t op) {
    switch (op) {
    case D3DTOP_SELECTARG1: return 1;
    case D3DTOP_SELECTARG2: return 2;
    case D3DTOP_MULTIPLYADD:
    case D3DTOP_LERP: return 7;
    case D3DTOP_DISABLE:
    case D3DTOP_BUMPENVMAP:
    case D3DTOP_BUMPENVMAPLUMINANCE: return 0;
    default: return 3;
    }
}

// The blend-by-texture-alpha ops read the texture whatever their arguments.
bool reads_texture(uint32_t op, const uint8_t* args) {
    if (op == D3DTOP_BLENDTEXTUREALPHA || op == D3DTOP_BLENDTEXTUREALPHAPM) return true;
    uint32_t used = args_read(op);
    for (int i = 0; i < 3; ++i)
        if ((used >> i & 1) && (args[i] & D3DTA_SELECTMASK) == D3DTA_TEXTURE) return true;
    return false;
}

}  // namespace

ProgramKey make_program_key(const DeviceState& s, const uint8_t* kinds, PrimitiveType type,
                            bool shader_writes_fog) {
    ProgramKey k;
    // Must be zeroed because operator== and ProgramKeyHash compare raw bytes, padding included.
    std::memset(&k, 0, sizeof k);
    bool pretransformed = (s.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW;
    k.fvf = s.fvf;
    k.shader_id = 0;
    bool fog_on = s.render[D3DRS_FOGENABLE] != 0;
    uint32_t table = s.render[D3DRS_FOGTABLEMODE], vmode = s.render[D3DRS_FOGVERTEXMODE];
    if (!s.shader && !pretransformed) {
        if (s.render[D3DRS_LIGHTING]) {
            bool vertex_alpha = (s.fvf & D3DFVF_DIFFUSE) && s.render[D3DRS_COLORVERTEX] &&
                                s.render[D3DRS_DIFFUSEMATERIALSOURCE] == D3DMCS_COLOR1;
            k.lighting = vertex_alpha ? 1 : 2;
        }
        if (fog_on && table == D3DFOG_NONE && vmode >= D3DFOG_EXP && vmode <= D3DFOG_LINEAR)
            k.vertex_fog = uint8_t(vmode);
        k.point_scale = s.render[D3DRS_POINTSCALEENABLE] != 0;
    }
    if (fog_on) {
        // Table fog is per-pixel and stored as 2 + mode. Otherwise the interpolated factor is
        // used, and with a shader only when it writes fog.
        if (!s.shader && table >= D3DFOG_EXP && table <= D3DFOG_LINEAR) k.fog = uint8_t(2 + table);
        else k.fog = (!s.shader || shader_writes_fog) ? 1 : 0;
    }
    uint32_t alpha_func = s.render[D3DRS_ALPHATESTENABLE] ? s.render[D3DRS_ALPHAFUNC] : D3DCMP_ALWAYS;
    // An alpha function out of range is treated as always passing.
    k.alpha_func = uint8_t(alpha_func >= D3DCMP_NEVER && alpha_func <= D3DCMP_ALWAYS ? alpha_func
                                                                                    : D3DCMP_ALWAYS);
    k.sprite = type == D3DPT_POINTLIST && s.render[D3DRS_POINTSPRITEENABLE] != 0;
    k.specular_add = s.render[D3DRS_SPECULARENABLE] != 0;
    uint32_t varyings = 0;
    for (uint32_t i = 0; i < MAX_TEXTURE_STAGES; ++i) {
        uint32_t cop = s.stage[i][D3DTSS_COLOROP];
        // Stops at the first invalid or disabled colour op, so stage_count counts only the stages
        // before it.
        if (!op_valid(cop) || cop == D3DTOP_DISABLE) break;
        StageKey& st = k.stages[i];
        st.color_op = uint8_t(cop);
        st.color_arg[0] = uint8_t(s.stage[i][D3DTSS_COLORARG1] & 0x3F);
        st.color_arg[1] = uint8_t(s.stage[i][D3DTSS_COLORARG2] & 0x3F);
        st.color_arg[2] = uint8_t(s.stage[i][D3DTSS_COLORARG0] & 0x3F);
        uint32_t aop = s.stage[i][D3DTSS_ALPHAOP];
        st.alpha_op = uint8_t(op_valid(aop) ? aop : 0);  // 0: alpha passes through
        st.alpha_arg[0] = uint8_t(s.stage[i][D3DTSS_ALPHAARG1] & 0x3F);
        st.alpha_arg[1] = uint8_t(s.stage[i][D3DTSS_ALPHAARG2] & 0x3F);
        st.alpha_arg[2] = uint8_t(s.stage[i][D3DTSS_ALPHAARG0] & 0x3F);
        st.result = (s.stage[i][D3DTSS_RESULTARG] & D3DTA_SELECTMASK) == D3DTA_TEMP ? 1 : 0;
        // The low 16 bits of the index are capped at 7.
        st.coord_index = uint8_t(std::min(7u, s.stage[i][D3DTSS_TEXCOORDINDEX] & 0xFFFF));
        bool uses = reads_texture(st.color_op, st.color_arg) ||
                    (st.alpha_op && reads_texture(st.alpha_op, st.alpha_arg)) ||
                    (i > 0 && k.stages[i - 1].color_op == D3DTOP_PREMODULATE);
        st.texture_kind = uses ? kinds[i] : 0;
        // Point sprites need no coordinate varyings. Example: textured stages with coord_index 0
        // and 2 give varyings = 3.
        if (st.texture_kind && !k.sprite) varyings = std::max<uint32_t>(varyings, st.coord_index + 1u);
        k.stage_count = uint8_t(i + 1);
    }
    k.varyings = uint8_t(varyings);
    return k;
}

}  // namespace gfx
