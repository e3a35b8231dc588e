/*
 * Starts the device resources, document, operators and music layers in that order and stops them
 * in reverse. PlayerRendering ties the renderer to one device and to its own frame counter, with
 * the whole picture as the Engine's viewport.
 */
#include "player/player_session.h"

#include "document/document_lifecycle.h"
#include "music/music_lifecycle.h"
#include "operators/operators_lifecycle.h"
#include "operators/scene/engine_compute.h"
#include "operators/scene/render_state.h"
#include "platform/gfx/resource_list.h"

PlayerSession::PlayerSession() {
    gfx::device_resources_start();
    document_layer_start();
    operators_layer_start();
    music_layer_start();
}

PlayerSession::~PlayerSession() {
    music_layer_stop();
    operators_layer_stop();
    document_layer_stop();
    gfx::device_resources_stop();
}

PlayerRendering::PlayerRendering(gfx::Device& device, int32_t width, int32_t height, PlayerGraph& graph)
    : graph_(graph) {
    begin_rendering(device);
    render_host().frame_counter = &frame_counter;
    engine_state().main_viewport = {0, 0, uint32_t(width), uint32_t(height), 0.0f, 1.0f};
    engine_state().aspect = float(width) / float(height);
}

PlayerRendering::~PlayerRendering() {
    // The graph is emptied before end_rendering, while the renderer still holds the device.
    graph_ = PlayerGraph{};
    end_rendering();
}
