// Texture operators (category 2): the image-cache evaluation and runtime records (their rows:
// texture_family.h).
//
// Seams for the image cache and the texture computes:
// - texture_evaluate is the texture category's evaluate hook (document/operator_seams.h).
//   It runs after the block's animations were applied and must bring the block's image
//   up to date: take it from the cache when the changed flag is clear, otherwise evaluate
//   input 0, acquire and pin the output image, run block.compute(), unpin. evaluate
//   clears the changed flag afterwards.
// - texture_cache_clear is its project hook: it runs after a project is loaded or merged.
// Runtime records are packed and match the tables: read them with params<FlatParams>(block).
#pragma once
#include <cstdint>
#include <span>

#include "document/operator.h"

void texture_evaluate(ParameterBlock& block);
void texture_cache_clear();


#pragma pack(push, 1)
struct FlatParams { uint8_t color[4]; };
struct TexAddParams { uint8_t mode, pad[3], color1[4], color2[4], color_mode; };
struct GlowParams { uint8_t color[4], center[2], radius[2], alpha, gamma; };
struct DistortParams { uint8_t mode, height; };
struct ColorParams { uint8_t color1[4], color2[4], mode; };
struct CloudsParams { uint8_t color1[4], color2[4], level, lev_count, persistence, amplitude, seed; };
struct RotZoomParams { uint8_t center[2], zoom[2], rotate, mode; };
struct GradientParams { uint8_t a[4], b[4], c[4], d[4], mode; };
struct BlurParams { uint8_t mode, width, amp; };
struct RectParams { uint8_t color[4], start[2], end[2]; };
struct PixelsParams { uint8_t color1[4], color2[4], count, seed; };
// font_name and text are pointer slots (slot_pointer): zero-terminated strings, null
// until the text was compiled.
struct TextParams {
    uint8_t height, width;
    uint16_t position[2];
    uint8_t line_feed, flags, quality, pad[3];
    uint8_t font_name[8], text[8];
};
#pragma pack(pop)
