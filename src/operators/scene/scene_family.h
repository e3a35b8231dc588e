// The scene types' rows, declared once: the registry lists them all (operators/registry.h);
// the small player selects those its export uses at compile time (operators/family_rows.h).
#pragma once
#include "operators/scene/scene_compute.h"
#include "operators/scene/scene_operators.h"

namespace scene_family {

// Each item pairs a stored value with its menu name; every list ends with a {0, nullptr} entry.
inline constexpr ChoiceItem model_animated[] = {{0, "No"}, {1, "Yes"}, {0, nullptr}};
// Points is value 2, which lies inside DrawMode's 0xFE mask in model_rows.
inline constexpr ChoiceItem model_draw_mode[] = {{0, "Solid"}, {2, "Points"}, {0, nullptr}};
// The hidden Mode row in camera_rows holds 1, the Relative entry here.
inline constexpr ChoiceItem camera_modes[] = {{0, "Absolute"}, {1, "Relative"}, {2, "Stack only"}, {0, nullptr}};
inline constexpr ChoiceItem layer2d_modes[] = {{0, "Simple"}, {1, "Effect"}, {0, nullptr}};
// The hidden Mode row in spline_rows holds 3, the Trans & rotate entry.
inline constexpr ChoiceItem spline_modes[] = {
    {0, "Channels"}, {1, "Translate"}, {2, "Rotate"}, {3, "Trans & rotate"}, {0, nullptr},
};

inline constexpr ParamDescriptor add_rows[] = {
    row_header("Add"),
    row_end(),
};

// Row order follows the packed field order of SceneTransformParams: scale, rotate, translate, each
// xyz.
inline constexpr ParamDescriptor transform_rows[] = {
    row_header("Transform"),
    row_float("Scale", "xyz", F16_ONE),
    row_float("Rotate", "xyz", F16_ZERO),
    row_float("Translate", "xyz", F16_ZERO),
    row_end(),
};

inline constexpr ParamDescriptor test_model_rows[] = {
    row_header("TestModel"),
    row_end(),
};

// Same rows as Transform plus a u16 Count starting at 1, matching the trailing uint16_t of
// SceneMultiplyParams.
inline constexpr ParamDescriptor multiply_rows[] = {
    row_header("Multiply"),
    row_float("Scale", "xyz", F16_ONE),
    row_float("Rotate", "xyz", F16_ZERO),
    row_float("Translate", "xyz", F16_ZERO),
    row_u16("Count", nullptr, 1),
    row_end(),
};

// The masks 0x01 and 0xFE are complementary, so Animated and DrawMode read disjoint bits of the
// one byte in ModelParams.
inline constexpr ParamDescriptor model_rows[] = {
    row_header("Model"),
    row_choice("Animated", model_animated, 0x01),
    row_choice("DrawMode", model_draw_mode, 0xFE),
    row_hidden("Flags", 0),
    row_end(),
};

inline constexpr ParamDescriptor mat_link_rows[] = {
    row_header("MatLink"),
    row_end(),
};

// Rows follow CameraParams: position, rotation, fov, then the id and mode bytes.
inline constexpr ParamDescriptor camera_rows[] = {
    row_header("Camera"),
    row_float("Position", "xyz", F16_ZERO),
    row_float("Rotation", "xyz", F16_ZERO),
    row_float("FOV", nullptr, F16_NINETY),
    row_byte("Id", nullptr, 0),
    row_choice("Mode", camera_modes, 0xFF),
    row_hidden("Mode", 1),
    row_end(),
};

// Color has four byte components in bgra order, each starting at 255, filling the color[4] of
// LightParams.
inline constexpr ParamDescriptor light_rows[] = {
    row_header("Light"),
    row_float("Position", "xyz", F16_ZERO),
    row_float("Intensity", nullptr, F16_ONE),
    row_byte("Color", "bgra", 255),
    row_byte("Id", nullptr, 0),
    row_end(),
};

// Code comes first, as the eight-byte code slot does in Layer2DParams.
inline constexpr ParamDescriptor layer2d_rows[] = {
    row_header("Layer2D"),
    row_text("Code", TextKind::Layer2DCode),
    row_float("Center", "xy", F16_ZERO),
    row_float("Size", "xy", F16_ONE),
    row_byte("Tesselate", "xy", 1),
    row_choice("Mode", layer2d_modes, 0xFF),
    row_hidden("Mode", 0),
    row_end(),
};

// Chan's three components, named 0, 1 and 2, fill the chan[3] of SplineParams.
inline constexpr ParamDescriptor spline_rows[] = {
    row_header("Spline"),
    row_choice("Mode", spline_modes, 0xFF),
    row_hidden("Mode", 3),
    row_byte("Chan", "012", 0),
    row_float("Time", nullptr, F16_ZERO),
    row_spline("Spline"),
    row_end(),
};

// Each entry pairs a type code, a menu name, an input rule and a compute; the rules match the
// check_inputs methods in scene_operators.cpp. Only Model also passes create_model_buffers, the
// factory for its extra state.
inline constexpr OperatorType types[] = {
    operator_type<add_rows>(0x10001, "Add - A", 3, rule_all(CAT_SCENE), scene_add_compute),
    operator_type<transform_rows, SceneTransformParams>(0x10002, "Transform - T", 3, rule_exactly(1, CAT_SCENE), scene_transform_compute),
    operator_type<test_model_rows>(0x10003, "TestModel", 3, rule_none(), test_model_compute),
    operator_type<multiply_rows, SceneMultiplyParams>(0x10004, "Multiply - M", 3, rule_exactly(1, CAT_SCENE), scene_multiply_compute),
    operator_type<model_rows, ModelParams>(kModelTypeCode, "Model - O", 3, rule_exactly(1, CAT_MESH), model_compute, 0,
                                           create_model_buffers),
    operator_type<mat_link_rows>(0x10006, "MatLink - K", 3, rule_pair(CAT_SCENE, CAT_MATERIAL), mat_link_compute),
    operator_type<camera_rows, CameraParams>(0x10007, "Camera - C", 3, rule_none(), camera_compute),
    operator_type<light_rows, LightParams>(0x10008, "Light - I", 3, rule_none(), light_compute),
    operator_type<layer2d_rows, Layer2DParams>(0x1000A, "Layer 2D - D", 3, rule_exactly(1, CAT_MATERIAL), layer2d_compute),
    operator_type<spline_rows, SplineParams>(0x1000B, "Spline - S", 3, rule_exactly(1, CAT_SCENE), scene_spline_compute),
};

}  // namespace scene_family
