/*
 * Sets a face's pixel size, optionally stretching it horizontally to a wanted average character
 * width, and rasterises single glyphs into 8-bit coverage arrays. set_size must run before
 * ascender, descender or render_glyph, which read the face's current size metrics.
 */
#include "platform/font/glyphs.h"

#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

namespace font {

void set_size(Face& f, int em_height, int average_width) {
    FT_Face face = f.face;
    // Sizes are clamped: 0 becomes 1 and 5000 becomes 2048.
    em_height = std::clamp(em_height, 1, 2048);
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(em_height));
    if (average_width <= 0) return;
    // Scale horizontally so the average character width becomes the one asked for.
    double natural = 0;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // The OS/2 average width is in font units: 1000 units at 2048 per em and em_height 20 gives
    // about 9.77 pixels.
    if (os2 && os2->xAvgCharWidth > 0 && face->units_per_EM)
        natural = double(os2->xAvgCharWidth) * em_height / face->units_per_EM;
    // Without that table, the advance of 'x', in 26.6 fixed point, serves as the estimate.
    if (natural <= 0 && FT_Load_Char(face, 'x', FT_LOAD_DEFAULT) == 0)
        natural = face->glyph->advance.x / 64.0;
    if (natural <= 0) return;
    // With em_height 20, natural 10 and an asked width of 12, the em width becomes 24 pixels.
    int em_width = int(std::lround(em_height * std::min(average_width, 2048) / natural));
    FT_Set_Pixel_Sizes(face, FT_UInt(std::clamp(em_width, 1, 8192)), FT_UInt(em_height));
}

// Metrics are 26.6 fixed point, and adding 63 before the shift rounds up: 640 gives 10 and 641
// gives 11.
int ascender(const Face& f) { return int((f.face->size->metrics.ascender + 63) >> 6); }
int descender(const Face& f) { return int((-f.face->size->metrics.descender + 63) >> 6); }

Glyph render_glyph(Face& f, uint32_t cp, bool mono) {
    Glyph g;
    FT_Face face = f.face;
    FT_Int32 flags = FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Char(face, cp, flags) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    if (f.synth_italic) FT_GlyphSlot_Oblique(slot);
    if (f.synth_bold) FT_GlyphSlot_Embolden(slot);
    // Synthetic oblique and bold change the outline, so they are applied before rendering.
    if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& b = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = int(b.width);
    g.height = int(b.rows);
    // The advance rounds to the nearest pixel: 672 (10.5) gives 11.
    g.advance = int((slot->advance.x + 32) >> 6);
    g.coverage.assign(size_t(g.width) * g.height, 0);
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = b.buffer + ptrdiff_t(y) * b.pitch;
        for (int x = 0; x < g.width; ++x) {
            // Mono bitmaps pack 8 pixels per byte, most significant bit first; a set bit becomes
            // full coverage 255.
            uint8_t c = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255
                                                            : row[x];
            g.coverage[size_t(y) * g.width + x] = c;
        }
    }
    return g;
}

}  // namespace font
