// Scene operators (category 1): their classes, descriptor tables and runtime records.
// Each class's compute() calls the compute of its operator (gather and draw phases);
// until then it does nothing. Runtime records are packed and match the tables: read them
// with params<CameraParams>(block). Layer2D's code and Spline's spline are pointer slots
// (slot_pointer): the compiled script (null until it compiles) and the SplineWords.
#pragma once
#include <cstdint>

#include "document/operator.h"

#pragma pack(push, 1)
struct SceneTransformParams { float scale[3], rotate[3], translate[3]; };
struct SceneMultiplyParams { float scale[3], rotate[3], translate[3]; uint16_t count; };
struct ModelParams { uint8_t flags; };
struct CameraParams { float position[3], rotation[3], fov; uint8_t id, mode; };
struct LightParams { float position[3], intensity; uint8_t color[4], id; };
struct Layer2DParams { uint8_t code[8]; float center[2], size[2]; uint8_t tesselate[2], mode; };
struct SplineParams { uint8_t mode, chan[3]; float time; uint8_t spline[8]; };
#pragma pack(pop)

class SceneAddOperator : public Operator {
public:
    SceneAddOperator();
    bool check_inputs() override;
    void compute() override;
};

class SceneTransformOperator : public Operator {
public:
    SceneTransformOperator();
    bool check_inputs() override;
    void compute() override;
};

class TestModelOperator : public Operator {
public:
    TestModelOperator();
    bool check_inputs() override;
    void compute() override;
};

class SceneMultiplyOperator : public Operator {
public:
    SceneMultiplyOperator();
    bool check_inputs() override;
    void compute() override;
};

class ModelOperator : public Operator {
public:
    ModelOperator();
    bool check_inputs() override;
    void compute() override;
};

class MatLinkOperator : public Operator {
public:
    MatLinkOperator();
    bool check_inputs() override;
    void compute() override;
};

class CameraOperator : public Operator {
public:
    CameraOperator();
    bool check_inputs() override;
    void compute() override;
};

class LightOperator : public Operator {
public:
    LightOperator();
    bool check_inputs() override;
    void compute() override;
};

class Layer2DOperator : public Operator {
public:
    Layer2DOperator();
    bool check_inputs() override;
    void compute() override;
};

class SplineOperator : public Operator {
public:
    SplineOperator();
    bool check_inputs() override;
    void compute() override;
};
