// The texture operators' random numbers: the integer hash, the tables built at start-up and
// the gradient noise of Clouds.
#pragma once
#include <cstdint>

// 31-bit hash of a 32-bit value; the only random number generator of texture operators.
uint32_t texture_hash(uint32_t a);

struct TextureTables {
    uint8_t cosine_ramp[256];  // trunc((1 - cos(i*pi/256)) * 128)
    float cos_g[256];          // gradient directions of the noise
    float sin_g[256];
    int32_t perm[512];         // a permutation of 0..255, stored twice
};

// Built on first use (start-up calls it before the first frame); never changes afterwards.
const TextureTables& texture_tables();

// Wrap masks of gradient_noise, set by noise_image.
struct NoiseMasks {
    int32_t x = 0;
    int32_t y = 0;
};
NoiseMasks& noise_masks();

// Gradient noise at (x, y) in about [-1, 1], wrapping cells by the noise masks.
float gradient_noise(uint32_t seed, float x, float y);

// Fills an image of the current size with one octave of cells_x x cells_y cells.
void noise_image(uint32_t* image, int cells_x, int cells_y, uint32_t seed);
