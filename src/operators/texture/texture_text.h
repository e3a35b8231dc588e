// Text: lines of text rasterised white on zero into the output image.
#pragma once
#include <cstdint>

#include "operators/texture/texture_params.h"

// An all-zero image while the font name or the text was never compiled (null).
void text_compute(uint32_t* out, const TextParams& p);
