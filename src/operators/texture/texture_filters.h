// Filters and combiners: Add, Glow, Distort, Color, RotZoom, Blur, Blend. Each writes `out`,
// an image of the current size; `in` is input 0's image.
#pragma once
#include <cstdint>

#include "platform/base/function_ref.h"

#include "operators/texture/texture_params.h"

// Evaluates further input i (i >= 1) of the operator being computed and returns its image,
// or null when the evaluation produced none.
using TextureInputEvaluator = FunctionRef<const uint32_t*(int index)>;

// Uses scratch A.
void add_compute(const uint32_t* in, uint32_t* out, const TexAddParams& p, int input_count,
                 const TextureInputEvaluator& evaluate_input);
void glow_compute(uint32_t* out, const GlowParams& p);
void glow_curve(uint8_t alpha, uint8_t gamma, uint8_t curve[256]);
// Uses scratch A and B.
void distort_compute(const uint32_t* in, uint32_t* out, const DistortParams& p,
                     const TextureInputEvaluator& evaluate_input);
void color_compute(const uint32_t* in, uint32_t* out, const ColorParams& p);
void rotzoom_compute(const uint32_t* in, uint32_t* out, const RotZoomParams& p);

// Blur taps for k = -r..r; returns r.
int blur_kernel(uint8_t width, uint8_t amp, int32_t taps[257]);
// Uses scratch A.
void blur_compute(const uint32_t* in, uint32_t* out, const BlurParams& p);
// Uses scratch B.
void blend_compute(const uint32_t* in, uint32_t* out, const TextureInputEvaluator& evaluate_input);
