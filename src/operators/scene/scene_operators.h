// Scene operators (category 1): their runtime records (their rows: scene_family.h); their computes (gather
// and draw phases) are in scene_compute.h. Runtime records are packed and match the tables:
// read them with params<CameraParams>(block). Layer2D's code and Spline's spline are pointer slots
// (slot_pointer): the compiled script (null until it compiles) and the SplineWords.
#pragma once
#include <cstdint>
#include <span>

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

constexpr uint32_t kModelTypeCode = 0x10005;

