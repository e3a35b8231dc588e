// Mesh operators (category 3): their classes, descriptor tables and runtime records.
// Each class's compute() calls the compute of its operator (the current-mesh protocol:
// evaluate the inputs, then change the current mesh); until then it does nothing.
// Runtime records are packed and match the tables: read them with params<PlaneParams>(block).
#pragma once
#include <cstdint>

#include "document/operator.h"
#include "operators/mesh/mesh.h"

#pragma pack(push, 1)
struct PlaneParams { uint8_t tesselate[2], mode; };
struct DisplaceParams { float strength; };
struct MeshTransformParams { float scale[3], rotate[3], translate[3]; uint8_t weight; };
struct BendParams { float range, angle; };
struct WgtSphereParams { float center[3], radius[3], alpha, gamma; };
struct WgtDirParams { float start[3], end[3], alpha, gamma; };
struct SmoothParams { float smooth; };
struct CylinderParams { uint8_t tess_r, tess_h, mode; };
struct MeshMultiplyParams { float scale[3], rotate[3], translate[3]; uint8_t count; };
#pragma pack(pop)

class PlaneOperator : public Operator {
public:
    PlaneOperator();
    bool check_inputs() override;
    void compute() override;
};

class DisplaceOperator : public Operator {
public:
    DisplaceOperator();
    bool check_inputs() override;
    void compute() override;
};

class MeshTransformOperator : public Operator {
public:
    MeshTransformOperator();
    bool check_inputs() override;
    void compute() override;
};

class BendOperator : public Operator {
public:
    BendOperator();
    bool check_inputs() override;
    void compute() override;
};

class WgtSphereOperator : public Operator {
public:
    WgtSphereOperator();
    bool check_inputs() override;
    void compute() override;
};

class WgtDirOperator : public Operator {
public:
    WgtDirOperator();
    bool check_inputs() override;
    void compute() override;
};

class SmoothOperator : public Operator {
public:
    SmoothOperator();
    bool check_inputs() override;
    void compute() override;
};

class CylinderOperator : public Operator {
public:
    CylinderOperator();
    bool check_inputs() override;
    void compute() override;
};

class MeshAddOperator : public Operator {
public:
    MeshAddOperator();
    bool check_inputs() override;
    void compute() override;
};

class MeshMultiplyOperator : public Operator {
public:
    MeshMultiplyOperator();
    bool check_inputs() override;
    void compute() override;
};

class StorageOperator : public Operator {
public:
    StorageOperator();
    bool check_inputs() override;
    void compute() override;

    Mesh stored;  // the input's mesh as last computed; freed with the operator
};
