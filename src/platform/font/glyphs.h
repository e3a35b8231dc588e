// Sizing a face and rasterising single glyphs into coverage bitmaps.
#pragma once
#include "platform/font/font_library.h"

#include <cstdint>
#include <vector>

namespace font {

struct Glyph {
    int left = 0, top = 0;         // bitmap offset from the pen: right, and up from the baseline
    int width = 0, height = 0;
    int advance = 0;               // pixels
    std::vector<uint8_t> coverage; // width * height, 0..255
};

// Em height in pixels, and an average character width in pixels (0: natural).
void set_size(Face& f, int em_height, int average_width);
int ascender(const Face& f);   // pixels above the baseline of the cell
int descender(const Face& f);  // pixels below it (positive)
// Rasterises the glyph of a code point; mono = no antialiasing.
Glyph render_glyph(Face& f, uint32_t code_point, bool mono);

}  // namespace font
