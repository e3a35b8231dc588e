// The engine layer: the Engine operator runs its compiled script, whose twelve engine
// functions clear and gather render lists from the Engine's inputs, choose cameras,
// render targets and lights, and draw lists; the Demo operator evaluates its Engines in
// order. Render target 0 is the back buffer within the main viewport; targets 1..4 are
// render-target textures the script defines with eng_def_rt.
#pragma once
#include <cstdint>

#include "operators/scene/render_state.h"
#include "script/doubles_function.h"

struct RenderTarget {
    gfx::Texture* texture = nullptr;  // default pool, registered device resource
    uint32_t width = 0, height = 0;
};

struct EngineState {
    ParameterBlock* current_engine = nullptr;
    RenderTarget targets[5];  // 1..4 used
    gfx::Viewport main_viewport{0, 0, 1024, 768, 0.0f, 1.0f};
    float aspect = 1024.0f / 768.0f;
    CameraRecord camera{};
    int32_t light_list = -1, light_id = 0, light_cursor = 0;

    // Releases the targets and forgets the rest.
    void reset();
};
EngineState& engine_state();
// Ends rendering on the device: releases the engine's state, the cube normalizer and
// every device resource, and detaches the render host.
void release_rendering();

// Engine functions as scripts call them (arguments truncated towards zero), each taking
// its row's C arity of the script's arguments: eng_gather(list, input), eng_clear(flags).
#define ENGINE_FUNCTION(id, NAME, arity, c_name, c_arity) DoublesFunction<c_arity>::type c_name;
#include "script/engine_function_rows.h"
#undef ENGINE_FUNCTION

// Binds the twelve functions into the script machine's engine binding table.
void install_engine_functions();

void engine_compute(ParameterBlock& block);
void demo_compute(ParameterBlock& block);

// After a project was loaded or merged: the render lists, the current camera, engine and
// material, which name blocks of the old document, are emptied.
void render_project_loaded();

// The texture of render target 1..4, or null.
gfx::BaseTexture* render_target_texture(int32_t index);
