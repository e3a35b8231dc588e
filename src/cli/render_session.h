// What the scene, render and video commands share: their options, the music position, and
// drawing a frame of the preview and releasing what it made on the device.
#pragma once
#include <cstdint>
#include <string>

#include "cli/command.h"
#include "platform/gfx/device.h"

class Operator;
struct PreviewCamera;

namespace cli {

struct RenderOptions {
    std::string file, op_name, out;
    double time = 0;
    int32_t width = 0, height = 0;
    float camera[5] = {0, 0, -5, 0, 0};  // x, y, z, yaw, pitch
    long frames = 0;                      // 0: one image named as given
};

// FILE OP and the options as the command line gave them; a picture of width x height
// when it gave no --size.
RenderOptions render_options(const Options& given, int32_t width, int32_t height);

// For as long as it lives the renderer draws on the device, from the state a fresh frame
// starts from, counting frames, and with `texts` drawing status texts in the interface's
// font (the video has none); at its
// end everything made on the device (the document with it, the font atlases) goes before
// the device does.
class DeviceRendering {
public:
    DeviceRendering(gfx::Device& device, bool texts);
    ~DeviceRendering();
    DeviceRendering(const DeviceRendering&) = delete;
    DeviceRendering& operator=(const DeviceRendering&) = delete;
    int32_t frame_counter = 0;
};

// One frame of op at `seconds` of music time, drawn as the preview panel's body draws it
// on the whole width x height picture. Null, or the label of what keeps op from drawing.
const char* draw_preview_frame(gfx::Device& device, Operator& op, const PreviewCamera& camera, int32_t width,
                               int32_t height, double seconds);

}  // namespace cli
