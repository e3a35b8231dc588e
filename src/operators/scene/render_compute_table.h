// The computes of the scene (category 1), video texture (4), material (5) and engine (6)
// operator types by type code, for whoever runs these blocks' computes.
#pragma once
#include <cstdint>

class ParameterBlock;

using RenderCompute = void (*)(ParameterBlock& block);

// The compute of a type code, or null when the type is not one of these families'.
RenderCompute render_compute_for(uint32_t type_code);
// Runs the block's compute from the table (nothing for an unknown type).
void render_family_evaluate(ParameterBlock& block);
// After a project was loaded or merged: records that name blocks (render lists, the
// current camera and material, operators' device objects) are dropped.
void render_project_loaded();
