// The editor's fonts: one line of 8-bit text drawn at a pixel position in an ARGB
// colour, clipped to a rectangle, through a glyph atlas texture on the device. The
// atlas is a default-pool texture in the device resource list: released before a
// reset, re-created on the next draw.
#pragma once
#include "platform/font/glyphs.h"
#include "platform/gfx/device.h"

#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace font {

// A pre-transformed, coloured, textured vertex (D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1).
struct TexturedVertex {
    float x, y, z, rhw;
    uint32_t color;
    float u, v;
};
constexpr uint32_t kTexturedVertexFvf = 0x004 | 0x040 | 0x100;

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

    // For callers that batch: the atlas on this device (created on first use; null when
    // it cannot be made), the glyphs of a text as two triangles each, clipped exactly like
    // draw(), and a fully opaque white texel for solid fills drawn with the same texture.
    gfx::Texture* prepare_atlas(gfx::Device& device);
    void append_quads(int x, int y, uint32_t argb, const char* text, size_t length,
                      const gfx::Rect& clip, std::vector<TexturedVertex>& out) const;
    float solid_u() const { return (float(solid_x_) + 0.5f) / float(atlas_w_); }
    float solid_v() const { return (float(solid_y_) + 0.5f) / float(atlas_h_); }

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
    int solid_x_ = 0, solid_y_ = 0;     // the opaque white texel
    gfx::Texture* atlas_ = nullptr;     // registered slot
    gfx::Device* atlas_device_ = nullptr;
    std::vector<TexturedVertex> vertices_;
};

// The states a text draw changes, saved before and put back after.
struct SavedTextStates {
    static constexpr gfx::RenderState RS[] = {
        gfx::D3DRS_ALPHABLENDENABLE, gfx::D3DRS_SRCBLEND, gfx::D3DRS_DESTBLEND, gfx::D3DRS_BLENDOP,
        gfx::D3DRS_ZENABLE, gfx::D3DRS_CULLMODE, gfx::D3DRS_FILLMODE, gfx::D3DRS_ALPHATESTENABLE,
        gfx::D3DRS_FOGENABLE, gfx::D3DRS_STENCILENABLE, gfx::D3DRS_COLORWRITEENABLE,
        gfx::D3DRS_SPECULARENABLE};
    static constexpr gfx::TextureStageState TSS[] = {
        gfx::D3DTSS_COLOROP, gfx::D3DTSS_COLORARG1, gfx::D3DTSS_COLORARG2, gfx::D3DTSS_ALPHAOP,
        gfx::D3DTSS_ALPHAARG1, gfx::D3DTSS_ALPHAARG2, gfx::D3DTSS_RESULTARG, gfx::D3DTSS_TEXCOORDINDEX};
    static constexpr gfx::SamplerState SS[] = {gfx::D3DSAMP_MINFILTER, gfx::D3DSAMP_MAGFILTER,
                                               gfx::D3DSAMP_MIPFILTER};
    uint32_t rs[std::size(RS)], tss[std::size(TSS)], ss[std::size(SS)], stage1_op, fvf;
    gfx::BaseTexture* texture;
    gfx::VertexShader* shader;

    void save(gfx::Device& d);
    void restore(gfx::Device& d);
};

// Blended, untransformed drawing of white-with-coverage texels modulated by the vertex
// colour, point-sampled, with the atlas on stage 0.
void set_text_states(gfx::Device& d, gfx::Texture* atlas);

// The interface font (proportional, 12 pixels, "Verdana") and the code font (fixed
// pitch, 16 pixels on 8-pixel cells, "Courier"), created on first use.
struct UiFonts {
    std::unique_ptr<Font> interface_font, code_font;
    void reset();
};
UiFonts& ui_fonts();
Font& interface_font();
Font& code_font();

}  // namespace font
