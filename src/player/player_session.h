// The player's session: the program holds a HeadlessSession (export/headless_session.h)
// for the layers, and while it plays, a PlayerRendering for the device it plays on.
#pragma once
#include <cstdint>

#include "platform/gfx/device.h"
#include "player/graph_rebuild.h"

// For as long as it lives the renderer draws on the device, the Engine's main viewport
// the whole width x height picture, counting frames; at its end the graph's operators and
// everything else made on the device go before the device does.
class PlayerRendering {
public:
    PlayerRendering(gfx::Device& device, int32_t width, int32_t height, PlayerGraph& graph);
    ~PlayerRendering();
    PlayerRendering(const PlayerRendering&) = delete;
    PlayerRendering& operator=(const PlayerRendering&) = delete;
    int32_t frame_counter = 0;

private:
    PlayerGraph& graph_;
};
