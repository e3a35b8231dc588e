// Generators: images made from parameters alone (Flat, Clouds, Gradient) or painted over
// the input (Rect, Pixels). Each writes `out`, an image of the current size.
#pragma once
#include <cstdint>

#include "operators/texture/texture_params.h"

void flat_compute(uint32_t* out, const FlatParams& p);

// Octave range of Clouds for an image whose smaller side is m: levels top down to bottom.
struct CloudsOctaves {
    int top;
    int bottom;
};
CloudsOctaves clouds_octaves(int min_side, int level, int lev_count);

// Uses scratch B.
void clouds_compute(uint32_t* out, const CloudsParams& p);
void gradient_compute(uint32_t* out, const GradientParams& p);
void rect_compute(const uint32_t* in, uint32_t* out, const RectParams& p);
void pixels_compute(const uint32_t* in, uint32_t* out, const PixelsParams& p);
