/*
 * Renders the compiled text into the output image through the platform font renderer, using the
 * height, width, style flags, quality, position and line feed from the record.
 */
#include "operators/texture/texture_text.h"

#include <cstring>

#include "operators/texture/pixel_helpers.h"
#include "operators/texture/texture_image.h"
#include "platform/font/text_image.h"

void text_compute(uint32_t* out, const TextParams& p) {
    const auto* face = static_cast<const char*>(slot_pointer(p.font_name));
    const auto* text = static_cast<const char*>(slot_pointer(p.text));
    // An uncompiled font name or text gives an all-zero image.
    if (!face || !text) {
        px_fill(out, 0);
        return;
    }
    font::TextImageStyle style;
    style.face_name = face;
    style.height = p.height;
    style.width = p.width;
    // Flag bits 1, 2, 4 and 8 select bold, italic, underline and strike-out.
    style.bold = p.flags & 1;
    style.italic = p.flags & 2;
    style.underline = p.flags & 4;
    style.strike_out = p.flags & 8;
    style.quality = p.quality;
    const ImageSize& size = image_size();
    const uint16_t x = p.position[0], y = p.position[1];
    // The output is handed over as raw bytes, with the image's width and height.
    font::render_text_image(reinterpret_cast<uint8_t*>(out), size.width, size.height, style, x, y,
                            p.line_feed, text, std::strlen(text));
}
