// Reading a finished picture back from the device: the offscreen renderers write it to
// files or hand it to an encoder.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/gfx/device.h"

namespace gfx {

// The back buffer's pixels as 0xAARRGGBB words, top row first, and its size. False when
// the device cannot give it back.
bool read_back_buffer(Device& device, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

// The back buffer as a finished frame for a picture file or a video: the colours as they
// are, alpha 255. The back buffer's alpha is only what blending left there, and an image
// viewer would show it as holes.
bool read_opaque_frame(Device& device, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height);

}  // namespace gfx
