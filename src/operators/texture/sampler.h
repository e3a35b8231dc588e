// The texture sampler: one pixel of an image at a 24.8 fixed-point position.
#pragma once
#include <cstdint>

#include "operators/texture/texture_image.h"

enum SampleFlags : unsigned {
    kSampleClampX = 1,
    kSampleClampY = 2,
    kSampleFilter = 4,
    kSampleMirror = 8,
};

// Per-channel bilinear blend of two pixels with weight w of b (0..256), computed on the
// byte pairs (0, 2) and (1, 3) in 16-bit fields that cannot overflow (255 * 256 < 2^16).
inline uint32_t blend_pixels(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t iw = 256 - w;
    const uint32_t even = (((a & 0x00FF00FFu) * iw + (b & 0x00FF00FFu) * w) >> 8) & 0x00FF00FFu;
    const uint32_t odd = ((((a >> 8) & 0x00FF00FFu) * iw + ((b >> 8) & 0x00FF00FFu) * w) >> 8)
                         & 0x00FF00FFu;
    return even | (odd << 8);
}

// Samples an image of the given size (sides powers of two). Positions wrap by the masks
// unless clamped; mirroring flips every odd tile pixel-wise.
inline uint32_t sample_image_sized(const uint32_t* image, int width, int height, int32_t x,
                                   int32_t y, unsigned flags) {
    const int32_t max_x = (width - 1) * 256, max_y = (height - 1) * 256;
    if (flags & kSampleClampX) x = x < 0 ? 0 : (x > max_x ? max_x : x);
    if (flags & kSampleClampY) y = y < 0 ? 0 : (y > max_y ? max_y : y);
    if (flags & kSampleMirror) {
        if (x & (width * 256)) x ^= max_x;
        if (y & (height * 256)) y ^= max_y;
    }
    const int x_mask = width - 1, y_mask = height - 1;
    const int shift = __builtin_ctz(unsigned(width));  // width is a power of two
    const int ix = (x >> 8) & x_mask, iy = (y >> 8) & y_mask;
    if (!(flags & kSampleFilter)) return image[(iy << shift) | ix];
    const int ix1 = (ix + 1) & x_mask, iy1 = (iy + 1) & y_mask;
    const uint32_t fx = uint32_t(x) & 255, fy = uint32_t(y) & 255;
    const uint32_t* row0 = image + (iy << shift);
    const uint32_t* row1 = image + (iy1 << shift);
    const uint32_t top = blend_pixels(row0[ix], row0[ix1], fx);
    const uint32_t bottom = blend_pixels(row1[ix], row1[ix1], fx);
    return blend_pixels(top, bottom, fy);
}

// Samples an image of the current size.
inline uint32_t sample_image(const uint32_t* image, int32_t x, int32_t y, unsigned flags) {
    const ImageSize& s = image_size();
    return sample_image_sized(image, s.width, s.height, x, y, flags);
}
