/*
 * Starts, stops and resets the operators layer, and attaches or detaches the render device. Start
 * and stop both end rendering before resetting, so device objects are released before the document
 * and family state are reset. Stop then also clears the seams and the engine functions.
 */
#include "operators/operators_lifecycle.h"

#include "document/operator_seams.h"
#include "document/page.h"
#include "operators/mesh/mesh.h"
#include "operators/registry.h"
#include "operators/scene/engine_compute.h"
#include "operators/scene/material_compute.h"
#include "operators/scene/render_state.h"
#include "operators/texture/image_cache.h"
#include "operators/texture/texture_image.h"
#include "script/bindings.h"

void operators_layer_start() {
    end_rendering();  // also makes the list of device objects before anything is put on it
    operators_layer_reset();
    install_operators();
    install_engine_functions();
}

void operators_layer_stop() {
    end_rendering();
    operators_layer_reset();
    operator_seams() = OperatorSeams{};
    engine_functions().reset();
}

void operators_layer_reset() {
    document().reset();
    render_state().reset();
    material_state().reset();
    engine_state().reset();
    image_cache_clear();
    texture_state().reset();
    mesh_state().reset();
}

void begin_rendering(gfx::Device& device) {
    render_state().reset();
    material_state().reset();
    engine_state().reset();
    // The host is replaced whole first, so that only device is set afterward.
    render_host() = RenderHost{};
    render_host().device = &device;
}

void end_rendering() {
    // The document is emptied before release_rendering.
    document().reset();
    image_cache_clear();
    release_rendering();
}
