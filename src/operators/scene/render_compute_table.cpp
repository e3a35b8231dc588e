/*
 * Maps the type codes of the scene, video texture, material and engine operators to their computes
 * by a linear search of one fixed table. It runs a block's compute through that table and resets
 * the shared render, material and engine state after a project load.
 */
#include "operators/scene/render_compute_table.h"

#include "document/operator.h"
#include "operators/scene/engine_compute.h"
#include "operators/scene/material_compute.h"
#include "operators/scene/render_objects.h"
#include "operators/scene/scene_compute.h"

namespace {

struct ComputeRow {
    uint32_t type_code;
    RenderCompute compute;
};

const ComputeRow rows[] = {
    {0x10001, scene_add_compute},    {0x10002, scene_transform_compute},
    {0x10003, test_model_compute},   {0x10004, scene_multiply_compute},
    {0x10005, model_compute},        {0x10006, mat_link_compute},
    {0x10007, camera_compute},       {0x10008, light_compute},
    {0x1000A, layer2d_compute},      {0x1000B, scene_spline_compute},
    {0x40401, vidtex_compute},       {0x50501, material_compute},
    {0x50502, matpass_compute},      {0x60601, engine_compute},
    {0x60602, demo_compute},
};

}  // namespace

RenderCompute render_compute_for(uint32_t type_code) {
    for (const ComputeRow& r : rows)
        if (r.type_code == type_code) return r.compute;
    return nullptr;
}

void render_family_evaluate(ParameterBlock& block) {
    if (RenderCompute compute = render_compute_for(block.type_code)) compute(block);
}

// Device objects go first, then the render lists, the material state, the camera and the current
// engine, so nothing kept keeps naming the replaced blocks.
void render_project_loaded() {
    render_objects_release_all();
    render_state().reset();
    material_state().reset();
    engine_state().camera = CameraRecord{};
    engine_state().current_engine = nullptr;
}
