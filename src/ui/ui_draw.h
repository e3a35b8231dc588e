// The toolkit's drawing calls, in screen pixels and ARGB colours, for the toolkit itself
// and for panel bodies that draw their own contents.
//
// Nothing reaches the device until ui_flush (ui_draw_frame calls it at the end of the
// frame): boxes, lines and glyphs collect in one vertex list that goes into one vertex
// buffer per frame and out in as few draws as possible, in the order they were asked for.
// A new draw starts only where the texture changes (the interface and the code font have
// one atlas each; fills use a white texel of whichever atlas is current) or a slanted
// line needs the scissor. Boxes, straight lines and glyphs are cut to the clip rectangle
// here, pixel for pixel as the scissor would cut them.
//
// A body that draws with the device itself calls ui_flush first, so that what the
// toolkit has queued lands underneath; the device's scissor is then the clip rectangle.
#pragma once
#include <cstdint>

// Clip rectangle, inclusive; the scissor test is on unless it covers the whole screen.
void set_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// A line covers both of its end pixels.
void draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
// Four lines: the outline covers x0..x1 and y0..y1.
void draw_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);
// Covers x0..x1-1 and y0..y1-1.
void fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour);

// A button face: the fill, unless flat a bevel (white top and left, black bottom and
// right, swapped when pressed), and the text at (x + 2, y - 1) cut at width - 4, black,
// or 0xFFC8C8C8 on flat faces.
void draw_box(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
              const char* text, bool pressed, bool flat);

// printf-style text with its cell's top-left at (x, y): the interface font (12 pixels
// high), the same cut at x + width, and the fixed-pitch code font (16 pixels high, 8
// pixels per character) cut at x + width.
void draw_text(int32_t x, int32_t y, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
void draw_text_w(int32_t x, int32_t y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void draw_code_text(int32_t x, int32_t y, int32_t width, uint32_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

// Draws everything queued so far and leaves the clip rectangle as the device's scissor.
void ui_flush();
