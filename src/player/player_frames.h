// Drawing an export's graph, the same in the window and in headless frames: ":loader" once,
// then ":root" a frame at a time.
#pragma once
#include <cstdint>

#include "platform/base/function_ref.h"

namespace gfx {
class Device;
}
struct PlayerGraph;

// ":loader" once: the textures below it first, inputs before consumers, so that a display
// can move between them (progress gets the share done); then the loader itself.
void run_loader(PlayerGraph& graph, FunctionRef<void(double)> progress);

// One frame of ":root" over the whole w x h picture, with channel 0 at `bars`.
void draw_frame(gfx::Device& d, PlayerGraph& graph, int32_t w, int32_t h, float bars);
