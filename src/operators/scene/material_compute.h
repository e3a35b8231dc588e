// Materials and render passes: VidTex turns a texture chain into a device texture,
// Material collects up to eight of them and starts its pass chain, and each MatPass
// records its device states once into a state block (pass_apply) and restores them with a
// reset block (pass_reset). draw_list draws a render list item by item, and for each
// item pass by pass, from the pass nearest to the Material up the chain.
#pragma once
#include <cstdint>

#include "document/operator_type.h"
#include "operators/mesh/matrix.h"
#include "operators/scene/render_state.h"

struct MaterialState {
    gfx::BaseTexture* current_texture = nullptr;  // of the most recent VidTex
    gfx::BaseTexture* material_textures[8] = {};
    ParameterBlock* current_material = nullptr;
    ParameterBlock* current_pass = nullptr;
    int32_t pass_filter = -1;
    Matrix view = matrix_identity();
    Matrix view_projection = matrix_identity();
    const DrawItem* item = nullptr;  // the item being drawn
    float light_position[3] = {};    // world; c14 is derived from it per item

    void reset() { *this = MaterialState{}; }
};
MaterialState& material_state();

void vidtex_compute(ParameterBlock& block);
void material_compute(ParameterBlock& block);
void matpass_compute(ParameterBlock& block);

// Applies the pass's state block, recording it first when it does not exist.
void pass_apply(ParameterBlock& pass);
// Applies the pass's reset block, recording it once.
void pass_reset(ParameterBlock& pass);

// Draws render list 0..3 with the device's current view and projection and the pass
// filter; channels 0..3 are each item's snapshot while it draws and come back after.
void draw_list(int32_t list);

// A VidTex's size from its flags byte.
void vidtex_size(uint8_t flags, int& width, int& height);

// Objects a MatPass / VidTex keeps.
struct PassObjects : OperatorExtra {
    gfx::StateBlock* block = nullptr;        // registered device resources
    gfx::StateBlock* reset_block = nullptr;
    gfx::VertexShader* shader = nullptr;
    PassObjects() = default;
    PassObjects(const PassObjects&) = delete;
    PassObjects& operator=(const PassObjects&) = delete;
    ~PassObjects() override;
};
OperatorExtra* create_pass_objects();
PassObjects& pass_objects(ParameterBlock& pass);

struct VidTexObjects : OperatorExtra {
    gfx::Texture* texture = nullptr;  // managed pool
    gfx::CubeTexture* cube = nullptr;
    VidTexObjects() = default;
    VidTexObjects(const VidTexObjects&) = delete;
    VidTexObjects& operator=(const VidTexObjects&) = delete;
    ~VidTexObjects() override;
};
OperatorExtra* create_vidtex_objects();
VidTexObjects& vidtex_objects(ParameterBlock& vidtex);

Matrix matrix_inverse(const Matrix& m);
