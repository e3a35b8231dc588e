#include "platform/font/text_image.h"

#include "platform/font/glyphs.h"

#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <array>
#include <optional>
#include <cstring>
#include <vector>

namespace font {

namespace {

struct Canvas {
    uint8_t* bgra;
    int w, h;
    void put(int x, int y, uint8_t c) {
        if (x < 0 || y < 0 || x >= w || y >= h || c == 0) return;
        uint8_t* p = bgra + (size_t(y) * w + x) * 4;
        uint8_t v = std::max(p[0], c);  // overlapping glyphs keep the stronger cover
        p[0] = p[1] = p[2] = v;
    }
    void bar(int x0, int x1, int y0, int thickness) {
        for (int y = y0; y < y0 + thickness; ++y)
            for (int x = x0; x < x1; ++x) put(x, y, 255);
    }
};

int scaled(const Face& f, long units) {
    return int((FT_MulFix(units, f.face->size->metrics.y_scale) + 32) >> 6);
}

int scaled_x(const Face& f, long units) {
    return int((FT_MulFix(units, f.face->size->metrics.x_scale) + 32) >> 6);
}

// Each byte's glyph rendered once per text: a long text repeats few characters.
struct GlyphCache {
    Face& face;
    bool mono;
    std::array<std::optional<Glyph>, 256> glyphs;
    const Glyph& get(unsigned char byte) {
        if (!glyphs[byte]) glyphs[byte] = render_glyph(face, code_point(byte), mono);
        return *glyphs[byte];
    }
};

// How far any glyph (with synthetic bold or italic) or decoration can reach beyond the
// pen: up from the cell top, and left of the pen. The font's box bounds every outline;
// one em more covers the emboldening and slanting and rounding. Glyph advances are never
// negative, so the pen and the lines only move right and down.
struct Reach {
    int above_cell, left_of_pen;
};

Reach reach_of(const Face& f) {
    const int em = int(f.face->size->metrics.y_ppem) + int(f.face->size->metrics.x_ppem) + 2;
    const FT_BBox& box = f.face->bbox;
    return {std::max(0, scaled(f, box.yMax) - ascender(f)) + em, std::max(0, -scaled_x(f, box.xMin)) + em};
}

// Draws one line with its cell top at y; returns nothing, decorations included. Glyphs
// that start beyond the right edge are not drawn: they cannot touch the image, and the
// decorations already reach the edge.
void draw_line(Canvas& c, Face& f, GlyphCache& glyphs, const Reach& reach, const TextImageStyle& st, int x, int y,
               const char* s, size_t n) {
    int baseline = y + ascender(f);
    int pen = x;
    for (size_t i = 0; i < n && pen - reach.left_of_pen < c.w; ++i) {
        const Glyph& g = glyphs.get(static_cast<unsigned char>(s[i]));
        for (int gy = 0; gy < g.height; ++gy)
            for (int gx = 0; gx < g.width; ++gx)
                c.put(pen + g.left + gx, baseline - g.top + gy, g.coverage[size_t(gy) * g.width + gx]);
        pen += g.advance;
    }
    if (pen == x) return;
    int thick = std::max(1, scaled(f, f.face->underline_thickness));
    if (st.underline) c.bar(x, pen, baseline - scaled(f, f.face->underline_position) - thick / 2, thick);
    if (st.strike_out) {
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(f.face, FT_SFNT_OS2));
        int pos = os2 && os2->yStrikeoutPosition > 0 ? scaled(f, os2->yStrikeoutPosition)
                                                     : ascender(f) * 3 / 10;
        int size = os2 && os2->yStrikeoutSize > 0 ? std::max(1, scaled(f, os2->yStrikeoutSize)) : thick;
        c.bar(x, pen, baseline - pos - size / 2, size);
    }
}

}  // namespace

void render_text_image(uint8_t* bgra, int width, int height, const TextImageStyle& st, int x,
                       int y, int line_feed, const char* text, size_t length) {
    if (!bgra || width <= 0 || height <= 0) return;
    std::memset(bgra, 0, size_t(width) * height * 4);
    if (!text) return;
    length = strnlen(text, length);  // the text ends at a terminator
    if (length == 0) return;
    FaceRequest req{st.face_name, st.bold, st.italic, false, {}};
    auto face = open_face(req);
    if (!face) return;
    set_size(*face, st.height > 0 ? st.height : DEFAULT_TEXT_HEIGHT, st.width);
    Canvas c{bgra, width, height};
    GlyphCache glyphs{*face, st.quality == 3, {}};
    const Reach reach = reach_of(*face);
    size_t start = 0;
    int line_y = y;
    // Moving down, the first line whose glyphs cannot reach the image ends the text.
    while (start < length && (line_feed < 0 || line_y - reach.above_cell < height)) {
        const void* nl = std::memchr(text + start, '\n', length - start);
        size_t end = nl ? size_t(static_cast<const char*>(nl) - text) : length;
        draw_line(c, *face, glyphs, reach, st, x, line_y, text + start, end - start);
        line_y += line_feed;
        start = end + 1;  // past the line feed; a final one starts no further line
    }
}

}  // namespace font
