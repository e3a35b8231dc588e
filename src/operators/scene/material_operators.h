// Video texture (category 4) and material (category 5) operators: VidTex, Material and
// MatPass, their runtime records (their rows: material_family.h); their computes are in material_compute.h.
// Runtime records are packed and match the tables: read them with
// params<MatPassParams>(block).
#pragma once
#include <cstdint>
#include <span>

#include "document/operator.h"

#pragma pack(push, 1)
struct VidTexParams { uint8_t mode; };
struct MatPassParams {
    uint8_t vs_pos, vs_col0, vs_col1, vs_tex0, vs_tex1, vs_pts, vs_fog, pad0;
    uint8_t vs_handle[4];  // the vertex shader's handle, never copied from the edit area
    uint8_t colorwrite, tss[8][9], atmode, atref, fogmode, fog_color[4], blend_op, blend_src, blend_dst;
    uint8_t pass, culling, fillmode, ptmode, pad1;
    float color0[4], color1[4], tex_scale0[2], tex_offs0[2], tex_scale1[2], tex_offs1[2];
    float point_size, fog_params[3];
    uint8_t zmode, smode, sref, srmask, swmask, sfail, szfail, szpass;
    uint8_t txin0, txin1;
};
#pragma pack(pop)

