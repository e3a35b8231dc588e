// Flat drawing on the device in screen pixels: filled rectangles, one-pixel frames and
// lines of text in two fonts, clipped to a rectangle. set_flat_states puts the device
// into the untextured, unblended state the fills need (text drawing changes states and
// restores them).
#pragma once
#include <cstdint>
#include <string>

#include "platform/gfx/device.h"
#include "ui/ui_font.h"

namespace ui {

void set_flat_states(gfx::Device& d);

struct Painter {
    gfx::Device& d;
    font::Font& normal;
    font::Font& title;
    gfx::Rect clip;  // right and bottom exclusive

    void fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb);
    void frame(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb);
    void text(font::Font& f, int32_t x, int32_t y, const std::string& s, uint32_t argb);
    // In the normal font, centred in the box.
    void text_centred(int32_t x, int32_t y, int32_t w, int32_t h, const std::string& s, uint32_t argb);
};

}  // namespace ui
