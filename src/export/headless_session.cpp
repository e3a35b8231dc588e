/*
 * Starts the layers bottom up and stops them in exactly the reverse order; HeadlessSession ties
 * both to its own lifetime.
 */
#include "export/headless_session.h"

#include "document/document_lifecycle.h"
#include "music/music_lifecycle.h"
#include "operators/operators_lifecycle.h"
#include "platform/gfx/resource_list.h"
#include "script/script_lifecycle.h"

void headless_session_start() {
    gfx::device_resources_start();
    document_layer_start();
    script_layer_start();
    operators_layer_start();
    music_layer_start();
}

void headless_session_stop() {
    music_layer_stop();
    operators_layer_stop();
    script_layer_stop();
    document_layer_stop();
    gfx::device_resources_stop();
}

HeadlessSession::HeadlessSession() { headless_session_start(); }

// Delegates first, so every layer is running before rendering begins on the device.
HeadlessSession::HeadlessSession(gfx::Device& device) : HeadlessSession() { begin_rendering(device); }

HeadlessSession::~HeadlessSession() { headless_session_stop(); }
