// The player's session: the program holds a PlayerSession for the layers, and while it
// plays, a PlayerRendering for the device it plays on.
#pragma once
#include <cstdint>

#include "platform/gfx/device.h"
#include "player/graph_rebuild.h"

// The layers an exported demo reaches, started from the bottom up and stopped from the top
// down: the document, the operators and the music. The script layer's compilers and its
// machine stay out: an export's scripts are native functions, and a program that makes no
// compiled block links neither.
class PlayerSession {
public:
    PlayerSession();
    ~PlayerSession();
    PlayerSession(const PlayerSession&) = delete;
    PlayerSession& operator=(const PlayerSession&) = delete;
};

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
