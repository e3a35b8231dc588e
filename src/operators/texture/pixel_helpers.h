// Packed pixel helpers: whole-image operations at the current image size, treating every
// pixel as four independent unsigned bytes. Two-operand helpers combine the source into the
// destination in place. Source and destination may be the same image.
#pragma once
#include <cstdint>

void px_fill(uint32_t* image, uint32_t colour);
void px_copy(const uint32_t* src, uint32_t* dst);
void px_add_wrap(const uint32_t* s, uint32_t* d);
void px_add_clamp(const uint32_t* s, uint32_t* d);
void px_sub_wrap(const uint32_t* s, uint32_t* d);
void px_sub_clamp(const uint32_t* s, uint32_t* d);
void px_multiply(const uint32_t* s, uint32_t* d);
void px_add_signed(const uint32_t* s, uint32_t* d);
void px_multiply2x(const uint32_t* s, uint32_t* d);
void px_make_alpha(const uint32_t* s, uint32_t* d);
// Maps 0..255 onto a..b per byte.
void px_lerp(const uint32_t* src, uint32_t* dst, uint32_t a, uint32_t b);
// Maps a..b onto 0..255 per byte.
void px_from_range(const uint32_t* src, uint32_t* dst, uint32_t a, uint32_t b);
void px_mono(const uint32_t* src, uint32_t* dst);
void px_lut(uint32_t* image, const uint8_t* table);

// Colour-range modes shared by Add's "Color mode" and Color's "Mode".
enum ColorRangeMode : uint8_t { kIntoRange = 0, kFromRange = 1, kMono = 2 };

// Maps src into dst by mode: into range c1..c2, from range c1..c2, or mono (channels
// weighted by c1, summed, tinted by c2). Other modes leave dst as it was.
void px_color_range(const uint32_t* src, uint32_t* dst, uint32_t c1, uint32_t c2, unsigned mode);

// px_lerp of a single byte value into every byte of a colour pair.
uint32_t lerp_colour(unsigned factor, uint32_t a, uint32_t b);
