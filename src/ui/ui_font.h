// The editor's fonts: one line of 8-bit text drawn at a pixel position in an ARGB
// colour, clipped to a rectangle, through a glyph atlas texture on the device. The
// atlas is a default-pool texture in the device resource list: released before a
// reset, re-created on the next draw.
#pragma once
#include "platform/font/glyphs.h"
#include "platform/gfx/device.h"

#include <memory>
#include <string>
#include <vector>

namespace font {

class Font {
public:
    // cell_height: pixels per line; cell_width: fixed advance per character (0 =
    // proportional).
    Font(const FaceRequest& request, int cell_height, int cell_width);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    bool valid() const { return !atlas_image_.empty(); }
    int line_height() const { return cell_height_; }
    int advance(unsigned char c) const;
    int text_width(const char* text, size_t length) const;
    // Draws text with its cell's top-left at (x, y), clipped to clip (right and bottom
    // exclusive). Device states it changes are restored afterwards.
    gfx::Result draw(gfx::Device& device, int x, int y, uint32_t argb, const char* text,
                     size_t length, const gfx::Rect& clip);
    gfx::Texture* atlas() const { return atlas_; }

private:
    struct Entry {
        int left, top, width, height, advance;  // top: offset below the cell top
        int u, v;                               // atlas position
    };
    bool ensure_atlas(gfx::Device& device);
    int cell_height_ = 0;
    Entry entries_[256] = {};
    std::vector<uint8_t> atlas_image_;  // BGRA, white with coverage in alpha
    uint32_t atlas_w_ = 0, atlas_h_ = 0;
    gfx::Texture* atlas_ = nullptr;     // registered slot
    gfx::Device* atlas_device_ = nullptr;
    std::vector<float> vertices_;
};

// The interface font (proportional, 12 pixels, "Verdana") and the code font (fixed
// pitch, 16 pixels on 8-pixel cells, "Courier"), created on first use.
struct UiFonts {
    std::unique_ptr<Font> interface_font, code_font;
    void reset();
};
extern UiFonts ui_fonts;
Font& interface_font();
Font& code_font();

}  // namespace font
