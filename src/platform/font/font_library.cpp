/*
 * Keeps one lazily made process-wide FreeType handle and fontconfig state, and opens faces by
 * asking fontconfig for a file per family and loading it with FreeType. open_face first
 * initialises fontconfig, then tries the requested family, a DejaVu fallback and a generic family
 * in turn. Each candidate is matched to a file, opened, and checked for fixed pitch when one is
 * asked for. The handle is made on the first get() and freed by reset() or at exit, when
 * fontconfig is also ended.
 */
#include "platform/font/font_library.h"

#include <fontconfig/fontconfig.h>

namespace font {

FontLibrary& font_library() {
    static FontLibrary library;
    return library;
}

FT_Library FontLibrary::get() {
    // A failed init leaves library null, so the next get() tries again.
    if (!library && FT_Init_FreeType(&library) != 0) library = nullptr;
    return library;
}

void FontLibrary::reset() {
    if (library) FT_Done_FreeType(library);
    library = nullptr;
}

bool FontLibrary::init_fontconfig() {
    // FcInit is retried on each call until it succeeds once.
    if (!fontconfig_ready) fontconfig_ready = FcInit() == FcTrue;
    return fontconfig_ready;
}

FontLibrary::~FontLibrary() {
    reset();
    if (fontconfig_ready) FcFini();
}

Face::~Face() {
    if (face) FT_Done_Face(face);
}

namespace {

// The file fontconfig picks for a pattern, or "" when none.
std::string match_file(const FaceRequest& r, const char* family) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcPatternAddInteger(pat, FC_WEIGHT, r.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, r.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    if (r.fixed_pitch) FcPatternAddInteger(pat, FC_SPACING, FC_MONO);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    // The configuration and default substitutions fill in the unspecified properties before
    // matching.
    FcConfigSubstitute(nullptr, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    FcResult res;
    // FcFontMatch gives the closest installed font, which may be of another family; its file path
    // is copied before the pattern is destroyed.
    FcPattern* found = FcFontMatch(nullptr, pat, &res);
    std::string file;
    FcChar8* path = nullptr;
    if (found && FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch)
        file = reinterpret_cast<const char*>(path);
    if (found) FcPatternDestroy(found);
    FcPatternDestroy(pat);
    return file;
}

std::unique_ptr<Face> open_file(const std::string& file, const FaceRequest& r) {
    FT_Library lib = font_library().get();
    if (!lib || file.empty()) return nullptr;
    auto f = std::make_unique<Face>();
    // face is nulled so that ~Face skips FT_Done_Face.
    if (FT_New_Face(lib, file.c_str(), 0, &f->face) != 0) {
        f->face = nullptr;
        return nullptr;
    }
    // A proportional file for a fixed-pitch request is refused; the unique_ptr frees the face and
    // the caller tries the next family.
    if (r.fixed_pitch && !FT_IS_FIXED_WIDTH(f->face)) return nullptr;
    // Styles the file lacks are marked for synthesis: a regular file for a bold request gets
    // synth_bold.
    f->synth_bold = r.bold && !(f->face->style_flags & FT_STYLE_FLAG_BOLD);
    f->synth_italic = r.italic && !(f->face->style_flags & FT_STYLE_FLAG_ITALIC);
    return f;
}

}  // namespace

std::unique_ptr<Face> open_face(const FaceRequest& r) {
    if (!font_library().init_fontconfig()) return nullptr;
    const char* fallback = r.fixed_pitch ? "DejaVu Sans Mono" : "DejaVu Sans";
    // Empty names are skipped, so an empty family starts at the fallback.
    for (const char* family : {r.family.c_str(), fallback, r.fixed_pitch ? "monospace" : "sans-serif"}) {
        if (!*family) continue;
        if (auto f = open_file(match_file(r, family), r)) return f;
    }
    return nullptr;
}

uint32_t code_point(unsigned char c) {
    // 0x80..0x9F of Windows-1252; the rest is Latin-1.
    static const uint16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Bytes 0x80..0x9F index the table at c - 0x80; every other byte is its own code point, so
    // 0xE9 gives 0xE9.
    return (c >= 0x80 && c < 0xA0) ? high[c - 0x80] : c;
}

}  // namespace font
