// Rendering text into a 32-bit image, as the Text texture operator needs: white on
// zero, alpha 0 everywhere.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace font {

struct TextImageStyle {
    std::string face_name;
    int height = 0;        // character (em) height in pixels; 0: the default height
    int width = 0;         // average character width; 0: matching the height
    bool bold = false, italic = false, underline = false, strike_out = false;
    int quality = 0;       // 3: no antialiasing; anything else antialiased
};

constexpr int DEFAULT_TEXT_HEIGHT = 16;

// Clears the width x height image (bytes B, G, R, A) to 0 and draws the text: lines
// split at line feeds, the first with its cell's top-left at (x, y), each next one
// line_feed pixels lower (a final line feed starts no further line). Covered pixels get
// their coverage in blue, green and red; alpha stays 0.
void render_text_image(uint8_t* bgra, int width, int height, const TextImageStyle& style,
                       int x, int y, int line_feed, const char* text, size_t length);

}  // namespace font
