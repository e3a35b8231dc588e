// The video texture and material types' rows, declared once: the registry lists them all (operators/registry.h);
// the small player selects those its export uses at compile time (operators/family_rows.h).
#pragma once
#include "operators/scene/material_compute.h"
#include "operators/scene/material_operators.h"

namespace material_family {

// Each list ends with a {0, nullptr} row. Rows are in display order, not value order, so 256
// (value 0) sits between 128 and 512. With the hidden Mode default 0, a VidTex starts as Texture
// 2D, 256 wide and 256 high.
inline constexpr ChoiceItem vidtex_modes[] = {{0, "Texture 2D"}, {0, nullptr}};
// Width values lie inside its mask 0x1C and Height values inside 0xE0, so the three choices share
// one byte without overlapping: 512 wide by 1024 high is 12 | 128 = 140.
inline constexpr ChoiceItem vidtex_widths[] = {{4, "64"}, {8, "128"}, {0, "256"}, {12, "512"}, {16, "1024"}, {0, nullptr}};
inline constexpr ChoiceItem vidtex_heights[] = {{32, "64"}, {64, "128"}, {0, "256"}, {96, "512"}, {128, "1024"}, {0, nullptr}};

// Each VS choice uses mask 0xFF, so it takes its hidden byte whole.
inline constexpr ChoiceItem vs_positions[] = {{0, "Transform"}, {2, "Enlarge"}, {1, "Orthogonal"}, {16, "Shadow"}, {0, nullptr}};
inline constexpr ChoiceItem vs_colors[] = {{0, "Off"}, {1, "Const 0"}, {2, "Const 1"}, {16, "Diffuse"}, {0, nullptr}};
inline constexpr ChoiceItem vs_texcoords[] = {
    {0, "Off"}, {1, "UV0"}, {2, "UV0 * Scale + Offs"}, {3, "Env"}, {4, "Env * Scale + Offs"}, {0, nullptr},
};
inline constexpr ChoiceItem vs_point_sizes[] = {{0, "Off"}, {1, "Absolute"}, {2, "Perspective"}, {0, nullptr}};
inline constexpr ChoiceItem vs_fogs[] = {{0, "Off"}, {1, "Linear"}, {0, nullptr}};
// The default 15 reads as On; RGB only (7) and Alpha only (8) together make 7 | 8 = 15.
inline constexpr ChoiceItem color_writes[] = {{0, "Off"}, {7, "RGB only"}, {8, "Alpha only"}, {15, "On"}, {0, nullptr}};
// Alpha test uses this list with mask 0xFF. Z func and the stencil Func use it with mask 0x0F,
// where the comparison sits in the low four bits beside the enable bits.
inline constexpr ChoiceItem comparisons[] = {
    {1, "Never"}, {8, "Always"}, {3, "Equal"}, {6, "Not equal"}, {2, "Less"}, {4, "Less or equal"},
    {5, "Greater"}, {7, "Greater or equal"}, {0, nullptr},
};
inline constexpr ChoiceItem fog_modes[] = {{0, "Off"}, {1, "MatPass color"}, {0, nullptr}};
inline constexpr ChoiceItem blend_ops[] = {
    {0, "Off"}, {1, "Add"}, {2, "Sub"}, {3, "RSub"}, {4, "Min"}, {5, "Max"}, {0, nullptr},
};
// blend_src and blend_dst default to 2, which reads as One; blend_op defaults to 0, Off.
inline constexpr ChoiceItem blend_factors[] = {
    {1, "Zero"}, {2, "One"}, {3, "Src color"}, {5, "Src alpha"}, {9, "Dest color"}, {7, "Dest alpha"},
    {4, "Inv src color"}, {6, "Inv src alpha"}, {10, "Inv dest color"}, {8, "Inv dest alpha"},
    {11, "Alpha saturate"}, {0, nullptr},
};
inline constexpr ChoiceItem cull_modes[] = {{1, "Off"}, {2, "CW"}, {3, "CCW"}, {0, nullptr}};
inline constexpr ChoiceItem fill_modes[] = {{1, "Points"}, {2, "Wireframe"}, {3, "Solid"}, {0, nullptr}};
// Point sprites (0x80) and Point size (0x40) share ptmode, whose default 0 reads as Disabled and
// Absolute.
inline constexpr ChoiceItem point_sprites[] = {{0, "Disabled"}, {128, "Enabled"}, {0, nullptr}};
inline constexpr ChoiceItem point_size_modes[] = {{0, "Absolute"}, {64, "Viewport relative"}, {0, nullptr}};
// zmode's default 0x84 reads as Depth test Enabled (0x80), Z writes On (bit 0x40 clear) and Z func
// Less or equal (0x84 & 0x0F = 4). smode's default 8 reads as Stencil test Disabled and Func
// Always.
inline constexpr ChoiceItem depth_tests[] = {{0, "Disabled"}, {128, "Enabled"}, {0, nullptr}};
// The set bit turns writes off, so the default 0 keeps them on.
inline constexpr ChoiceItem z_writes[] = {{0, "On"}, {64, "Off"}, {0, nullptr}};
inline constexpr ChoiceItem stencil_tests[] = {{0, "Disabled"}, {128, "Enabled"}, {0, nullptr}};
inline constexpr ChoiceItem stencil_ops[] = {
    {1, "Keep"}, {2, "Zero"}, {3, "Replace"}, {6, "Invert"}, {7, "Incr"}, {8, "Decr"},
    {4, "Incr sat"}, {5, "Decr sat"}, {0, nullptr},
};
inline constexpr ChoiceItem texture_sources[] = {
    {0, "Off"}, {16, "Material 1"}, {17, "Material 2"}, {18, "Material 3"}, {19, "Material 4"},
    {20, "Material 5"}, {21, "Material 6"}, {22, "Material 7"}, {23, "Material 8"},
    {32, "Pass 1"}, {33, "Pass 2"}, {34, "Pass 3"}, {35, "Pass 4"},
    {48, "Rendertarget 1"}, {49, "Rendertarget 2"}, {50, "Rendertarget 3"}, {51, "Rendertarget 4"},
    {64, "Cubemap normalizer"}, {0, nullptr},
};

// Storage rows (hidden, byte, float, pad) follow the order of the packed record's fields. A choice
// row edits only the masked bits of the hidden row after it. VidTex's record is the single byte
// VidTexParams::mode.
inline constexpr ParamDescriptor vidtex_rows[] = {
    row_header("VidTex"),
    row_choice("Mode", vidtex_modes, 0x03),
    row_choice("Width", vidtex_widths, 0x1C),
    row_choice("Height", vidtex_heights, 0xE0),
    row_hidden("Mode", 0),
    row_end(),
};

// Material has no parameter rows, so its type below names no record type.
inline constexpr ParamDescriptor material_rows[] = {
    row_header("Material"),
    row_end(),
};

// The five tab names are indexed 0..4, and each row_group moves the rows after it to one tab: 2 is
// VS, 3 PS, 0 Gen, 4 Z+S and 1 Tex. Groups may come in any order, but the storage rows must keep
// MatPassParams' field order. The pad with four bytes, "0123", lines up with vs_handle, and each
// nine-byte tss row lines up with one tss[i].
inline constexpr ParamDescriptor matpass_rows[] = {
    row_header("MatPass"),
    row_tabs("Gen\0Tex\0VS\0PS\0Z+S\0", 0),
    row_group(2),
    row_choice("Position", vs_positions, 0xFF),
    row_hidden("vs_pos", 0),
    row_choice("Color 0", vs_colors, 0xFF),
    row_hidden("vs_col0", 0),
    row_choice("Color 1", vs_colors, 0xFF),
    row_hidden("vs_col1", 0),
    row_choice("Texcoord 0", vs_texcoords, 0xFF),
    row_hidden("vs_tex0", 0),
    row_choice("Texcoord 1", vs_texcoords, 0xFF),
    row_hidden("vs_tex1", 0),
    row_choice("Point size", vs_point_sizes, 0xFF),
    row_hidden("vs_pts", 0),
    row_choice("Fog coord", vs_fogs, 0xFF),
    row_hidden("vs_fog", 0),
    row_pad("pad"),
    row_pad("pad", "0123"),
    row_group(3),
    row_choice("Color write", color_writes, 0xFF),
    row_hidden("colorwrite", 15),
    row_stage("TSShader 0"),
    row_hidden("tss0", 0, "012345678"),
    row_stage("TSShader 1"),
    row_hidden("tss1", 0, "012345678"),
    row_stage("TSShader 2"),
    row_hidden("tss2", 0, "012345678"),
    row_stage("TSShader 3"),
    row_hidden("tss3", 0, "012345678"),
    row_stage("TSShader 4"),
    row_hidden("tss4", 0, "012345678"),
    row_stage("TSShader 5"),
    row_hidden("tss5", 0, "012345678"),
    row_stage("TSShader 6"),
    row_hidden("tss6", 0, "012345678"),
    row_stage("TSShader 7"),
    row_hidden("tss7", 0, "012345678"),
    row_choice("Alpha test", comparisons, 0xFF),
    row_hidden("atmode", 8),
    row_byte("atref", nullptr, 0),
    row_choice("Fog", fog_modes, 0xFF),
    row_hidden("fogmode", 0),
    row_byte("Fog color", "bgra", 0),
    row_choice("Blending", blend_ops, 0xFF),
    row_hidden("blend_op", 0),
    row_choice("Src mod", blend_factors, 0xFF),
    row_hidden("blend_src", 2),
    row_choice("Dst mod", blend_factors, 0xFF),
    row_hidden("blend_dst", 2),
    row_group(0),
    row_byte("Pass", nullptr, 0),
    row_choice("Culling", cull_modes, 0xFF),
    row_hidden("culling", 1),
    row_choice("Fill mode", fill_modes, 0xFF),
    row_hidden("fillmode", 3),
    row_choice("Point sprites", point_sprites, 0x80),
    row_choice("Point size", point_size_modes, 0x40),
    row_hidden("ptmode", 0),
    row_pad("pad"),
    row_float("Color 0", "bgra", F16_ZERO),
    row_float("Color 1", "bgra", F16_ZERO),
    row_float("Tex scale 0", "xy", F16_ONE),
    row_float("Tex offs 0", "xy", F16_ZERO),
    row_float("Tex scale 1", "xy", F16_ONE),
    row_float("Tex offs 1", "xy", F16_ZERO),
    row_float("Point size", nullptr, F16_ONE),
    row_float("Fog params", "xyz", F16_ZERO),
    row_group(4),
    row_choice("Depth test", depth_tests, 0x80),
    row_choice("Z writes", z_writes, 0x40),
    row_choice("Z func", comparisons, 0x0F),
    row_hidden("zmode", 0x84),
    row_choice("Stencil test", stencil_tests, 0x80),
    row_choice("Func", comparisons, 0x0F),
    row_hidden("smode", 8),
    row_byte("sref", nullptr, 0),
    row_byte("srmask", nullptr, 255),
    row_byte("swmask", nullptr, 255),
    row_choice("Fail", stencil_ops, 0xFF),
    row_hidden("sfail", 1),
    row_choice("Z fail", stencil_ops, 0xFF),
    row_hidden("szfail", 1),
    row_choice("Z pass", stencil_ops, 0xFF),
    row_hidden("szpass", 1),
    row_group(1),
    row_choice("Tex 0", texture_sources, 0xFF),
    row_hidden("txin0", 0),
    row_choice("Tex 1", texture_sources, 0xFF),
    row_hidden("txin1", 0),
    row_end(),
};

// These type codes agree with render_compute_table.cpp, which maps 0x40401, 0x50501 and 0x50502 to
// the same computes. VidTex and MatPass also pass a creator for their per-operator device objects;
// Material has neither a record type nor a creator.
inline constexpr OperatorType types[] = {
    operator_type<vidtex_rows, VidTexParams>(0x40401, "VidTex - V", 4, rule_exactly(1, CAT_TEXTURE), vidtex_compute, 0,
                                            create_vidtex_objects),
    operator_type<material_rows>(0x50501, "Material - M", 4, rule_runs(CAT_MATERIAL, 1, 1, CAT_VIDTEX, 0, 8),
                                 material_compute),
    operator_type<matpass_rows, MatPassParams>(0x50502, "MatPass - P", 4,
                                               rule_runs(CAT_MATERIAL, 0, 1, CAT_VIDTEX, 0, 4),
                                               matpass_compute, 0, create_pass_objects),
};

}  // namespace material_family
