/*
 * Binds each scene operator class to a parameter table and type code, gives it an input rule and
 * routes its compute to render_family_evaluate with the operator's block. The tables in the
 * anonymous namespace match scene_family.h row for row, so an edit to one belongs in both. Each
 * OperatorClass pairs a code with its rows and, for types that have a runtime record, that
 * record's size from scene_operators.h. Constructors hand the class to Operator, check_inputs
 * states how many inputs of which category are accepted, and compute adds no logic of its own.
 */
#include "operators/scene/scene_operators.h"

#include "document/linking.h"
#include "operators/scene/render_compute_table.h"

namespace {

// Choice lists end with a {0, nullptr} entry; DrawMode's Points is value 2, not 1.
const ChoiceItem model_animated[] = {{0, "No"}, {1, "Yes"}, {0, nullptr}};
const ChoiceItem model_draw_mode[] = {{0, "Solid"}, {2, "Points"}, {0, nullptr}};
const ChoiceItem camera_modes[] = {{0, "Absolute"}, {1, "Relative"}, {2, "Stack only"}, {0, nullptr}};
const ChoiceItem layer2d_modes[] = {{0, "Simple"}, {1, "Effect"}, {0, nullptr}};
const ChoiceItem spline_modes[] = {
    {0, "Channels"}, {1, "Translate"}, {2, "Rotate"}, {3, "Trans & rotate"}, {0, nullptr},
};

// Add has no parameters, so its class is built without a record size.
ParamDescriptor add_rows[] = {
    row_header("Add"),
    row_end(),
};
OperatorClass add_class{0x10001, 0, add_rows};

ParamDescriptor transform_rows[] = {
    row_header("Transform"),
    row_float("Scale", "xyz", F16_ONE),
    row_float("Rotate", "xyz", F16_ZERO),
    row_float("Translate", "xyz", F16_ZERO),
    row_end(),
};
// The record size ties the three xyz float rows to the nine packed floats of SceneTransformParams.
OperatorClass transform_class{0x10002, 0, transform_rows, sizeof(SceneTransformParams)};

ParamDescriptor test_model_rows[] = {
    row_header("TestModel"),
    row_end(),
};
OperatorClass test_model_class{0x10003, 0, test_model_rows};

ParamDescriptor multiply_rows[] = {
    row_header("Multiply"),
    row_float("Scale", "xyz", F16_ONE),
    row_float("Rotate", "xyz", F16_ZERO),
    row_float("Translate", "xyz", F16_ZERO),
    row_u16("Count", nullptr, 1),
    row_end(),
};
OperatorClass multiply_class{0x10004, 0, multiply_rows, sizeof(SceneMultiplyParams)};

// Animated (mask 0x01) and DrawMode (mask 0xFE) take complementary bits of the single byte in
// ModelParams.
ParamDescriptor model_rows[] = {
    row_header("Model"),
    row_choice("Animated", model_animated, 0x01),
    row_choice("DrawMode", model_draw_mode, 0xFE),
    row_hidden("Flags", 0),
    row_end(),
};
// 0x10005 is the value kModelTypeCode names in scene_operators.h.
OperatorClass model_class{0x10005, 0, model_rows, sizeof(ModelParams)};

ParamDescriptor mat_link_rows[] = {
    row_header("MatLink"),
    row_end(),
};
OperatorClass mat_link_class{0x10006, 0, mat_link_rows};

// The Mode choice is followed by a hidden Mode row holding 1, the Relative entry, for
// CameraParams' single mode byte.
ParamDescriptor camera_rows[] = {
    row_header("Camera"),
    row_float("Position", "xyz", F16_ZERO),
    row_float("Rotation", "xyz", F16_ZERO),
    row_float("FOV", nullptr, F16_NINETY),
    row_byte("Id", nullptr, 0),
    row_choice("Mode", camera_modes, 0xFF),
    row_hidden("Mode", 1),
    row_end(),
};
OperatorClass camera_class{0x10007, 0, camera_rows, sizeof(CameraParams)};

ParamDescriptor light_rows[] = {
    row_header("Light"),
    row_float("Position", "xyz", F16_ZERO),
    row_float("Intensity", nullptr, F16_ONE),
    row_byte("Color", "bgra", 255),
    row_byte("Id", nullptr, 0),
    row_end(),
};
OperatorClass light_class{0x10008, 0, light_rows, sizeof(LightParams)};

ParamDescriptor layer2d_rows[] = {
    row_header("Layer2D"),
    row_text("Code", TextKind::Layer2DCode),
    row_float("Center", "xy", F16_ZERO),
    row_float("Size", "xy", F16_ONE),
    row_byte("Tesselate", "xy", 1),
    row_choice("Mode", layer2d_modes, 0xFF),
    row_hidden("Mode", 0),
    row_end(),
};
OperatorClass layer2d_class{0x1000A, 0, layer2d_rows, sizeof(Layer2DParams)};

ParamDescriptor spline_rows[] = {
    row_header("Spline"),
    row_choice("Mode", spline_modes, 0xFF),
    row_hidden("Mode", 3),
    row_byte("Chan", "012", 0),
    row_float("Time", nullptr, F16_ZERO),
    row_spline("Spline"),
    row_end(),
};
OperatorClass spline_class{0x1000B, 0, spline_rows, sizeof(SplineParams)};

}  // namespace

// All ten compute methods pass the same block to render_family_evaluate; which work runs depends
// on that call, not on the subclass.
SceneAddOperator::SceneAddOperator() : Operator(add_class) {}
bool SceneAddOperator::check_inputs() { return inputs_all(*this, CAT_SCENE); }
void SceneAddOperator::compute() { render_family_evaluate(block); }

SceneTransformOperator::SceneTransformOperator() : Operator(transform_class) {}
bool SceneTransformOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_SCENE); }
void SceneTransformOperator::compute() { render_family_evaluate(block); }

TestModelOperator::TestModelOperator() : Operator(test_model_class) {}
// TestModel, Camera and Light accept no inputs at all.
bool TestModelOperator::check_inputs() { return no_inputs(*this); }
void TestModelOperator::compute() { render_family_evaluate(block); }

SceneMultiplyOperator::SceneMultiplyOperator() : Operator(multiply_class) {}
bool SceneMultiplyOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_SCENE); }
void SceneMultiplyOperator::compute() { render_family_evaluate(block); }

ModelOperator::ModelOperator() : Operator(model_class) {}
bool ModelOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_MESH); }
// Model's single input must be a mesh, the same rule as rule_exactly(1, CAT_MESH) in
// scene_family.h.
void ModelOperator::compute() { render_family_evaluate(block); }

MatLinkOperator::MatLinkOperator() : Operator(mat_link_class) {}
bool MatLinkOperator::check_inputs() { return inputs_pair(*this, CAT_SCENE, CAT_MATERIAL); }
void MatLinkOperator::compute() { render_family_evaluate(block); }

CameraOperator::CameraOperator() : Operator(camera_class) {}
bool CameraOperator::check_inputs() { return no_inputs(*this); }
void CameraOperator::compute() { render_family_evaluate(block); }

LightOperator::LightOperator() : Operator(light_class) {}
bool LightOperator::check_inputs() { return no_inputs(*this); }
void LightOperator::compute() { render_family_evaluate(block); }

Layer2DOperator::Layer2DOperator() : Operator(layer2d_class) {}
// Layer2D's single input is a material rather than a scene.
bool Layer2DOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_MATERIAL); }
void Layer2DOperator::compute() { render_family_evaluate(block); }

SplineOperator::SplineOperator() : Operator(spline_class) {}
bool SplineOperator::check_inputs() { return inputs_exactly(*this, 1, CAT_SCENE); }
void SplineOperator::compute() { render_family_evaluate(block); }
