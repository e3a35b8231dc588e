// The computes of the scene operators. Evaluated in the gather phase they push transforms
// and record draw items, lights and cameras into the current render list; evaluated in
// the draw phase (as a draw item's object) Model and Layer2D draw themselves with the
// transforms and shader constants already set. Other phases do nothing here.
#pragma once
#include <cstdint>

#include "document/operator_type.h"
#include "operators/mesh/mesh_buffers.h"

class ParameterBlock;

void scene_add_compute(ParameterBlock& block);
void scene_transform_compute(ParameterBlock& block);
void scene_multiply_compute(ParameterBlock& block);
void test_model_compute(ParameterBlock& block);
void model_compute(ParameterBlock& block);
void mat_link_compute(ParameterBlock& block);
void camera_compute(ParameterBlock& block);
void light_compute(ParameterBlock& block);
void layer2d_compute(ParameterBlock& block);
void scene_spline_compute(ParameterBlock& block);

// What a Model keeps besides its parameters.
struct ModelBuffers : OperatorExtra {
    gfx::VertexBuffer* vertices = nullptr;  // registered device resources
    gfx::IndexBuffer* indices = nullptr;
    MeshBufferInfo info;
    int32_t built_frame = 0;
    ModelBuffers() = default;
    ModelBuffers(const ModelBuffers&) = delete;
    ModelBuffers& operator=(const ModelBuffers&) = delete;
    ~ModelBuffers() override;
};
OperatorExtra* create_model_buffers();
ModelBuffers& model_buffers(ParameterBlock& block);

// Layer2D Effect: the largest grid the scratch images hold as vertex and index arrays.
bool layer2d_grid_fits(int32_t cells_x, int32_t cells_y);
