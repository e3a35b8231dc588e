/*
 * Reads back buffer 0 into one 32-bit word per pixel, copied from the BGRA bytes. The opaque
 * variant also sets each word's top byte.
 */
#include "platform/gfx/read_back.h"

#include <cstring>

namespace gfx {

bool read_back_buffer(Device& device, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    Surface* surface = nullptr;
    if (failed(device.get_back_buffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface))) return false;
    width = int32_t(surface->width());
    height = int32_t(surface->height());
    std::vector<uint8_t> bgra;
    const bool read = succeeded(device.read_surface(surface, bgra));
    // Released before the result is checked, so a failed read does not keep the surface.
    surface->release();
    const size_t count = size_t(width) * size_t(height);
    // Fails if fewer than width*height*4 bytes came back.
    if (!read || bgra.size() < count * 4) return false;
    pixels.resize(count);
    std::memcpy(pixels.data(), bgra.data(), count * 4);
    return true;
}

bool read_opaque_frame(Device& device, std::vector<uint32_t>& pixels, int32_t& width, int32_t& height) {
    if (!read_back_buffer(device, pixels, width, height)) return false;
    for (uint32_t& p : pixels) p |= 0xFF000000u;
    return true;
}

}  // namespace gfx
