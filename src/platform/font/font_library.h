// FreeType faces found by family name through fontconfig, with fallbacks.
#pragma once
#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <string>

namespace font {

struct FaceRequest {
    std::string family;   // "Verdana", "Courier", a Text operator's face name ...
    bool bold = false;
    bool italic = false;
    bool fixed_pitch = false;
};

// An opened face; the style flags say what the file lacks and must be synthesised.
struct Face {
    FT_Face face = nullptr;
    bool synth_bold = false, synth_italic = false;
    ~Face();
};

// The face fontconfig matches best for the request; falls back to DejaVu Sans (Mono
// for fixed pitch). Null only when no font at all can be opened.
std::unique_ptr<Face> open_face(const FaceRequest& request);

// Process-wide FreeType state (the library handle); reset() drops it.
struct FontLibrary {
    FT_Library library = nullptr;
    bool fontconfig_ready = false;
    FT_Library get();
    bool init_fontconfig();
    void reset();
    ~FontLibrary();  // also ends fontconfig, so its caches are not left behind
};
FontLibrary& font_library();

// Unicode code point of an 8-bit character (Windows-1252 text).
uint32_t code_point(unsigned char c);

}  // namespace font
