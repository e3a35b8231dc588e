// Mesh operators (category 3): runtime records (their rows: mesh_family.h). Each compute follows the
// current-mesh protocol: evaluate the inputs, then change the current mesh.
// Runtime records are packed and match the tables: read them with params<PlaneParams>(block).
#pragma once
#include <cstdint>
#include <span>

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

