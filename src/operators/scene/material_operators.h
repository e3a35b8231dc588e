// Video texture (category 4) and material (category 5) operators: VidTex, Material and
// MatPass, with their descriptor tables and runtime records. Each class's compute() calls
// the compute of its operator (render phases); until then it does nothing. Runtime
// records are packed and match the tables: read them with params<MatPassParams>(block).
#pragma once
#include <cstdint>

#include "document/operator.h"

// The parameter-panel tab MatPass shows (shared by every MatPass): 0 "Gen", 1 "Tex",
// 2 "VS", 3 "PS", 4 "Z+S".
extern uint8_t matpass_tab;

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

class VidTexOperator : public Operator {
public:
    VidTexOperator();
    bool check_inputs() override;
    void compute() override;
};

class MaterialOperator : public Operator {
public:
    MaterialOperator();
    bool check_inputs() override;
    void compute() override;
};

class MatPassOperator : public Operator {
public:
    MatPassOperator();
    bool check_inputs() override;
    void compute() override;
};
