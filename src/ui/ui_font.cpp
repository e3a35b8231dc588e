/*
 * Builds each font once by opening a face, sizing it so a line fits the cell, and rendering
 * characters 32 to 255 into a CPU-side atlas image. That image holds white texels with coverage in
 * alpha, plus one opaque white texel for fills. The image is uploaded to a device texture on the
 * first draw and again when the texture is gone or the device differs. Glyph entries drive both
 * text_width and append_quads: append_quads writes clipped quads for batching callers, and draw()
 * uses it for an immediate draw with the device states saved and restored. The two interface fonts
 * sit in a function-local static and are made on first request; UiFonts::reset destroys them and
 * releases their atlases.
 */
#include "ui/ui_font.h"

#include "platform/gfx/resource_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace font {

UiFonts& ui_fonts() {
    static UiFonts fonts;
    return fonts;
}

void UiFonts::reset() {
    interface_font.reset();
    code_font.reset();
}

// Proportional: cell_width 0, so each glyph keeps its own advance.
Font& interface_font() {
    if (!ui_fonts().interface_font)
        ui_fonts().interface_font = std::make_unique<Font>(FaceRequest{"Verdana", false, false, false}, 12, 0);
    return *ui_fonts().interface_font;
}

// Fixed pitch: every character advances 8 pixels in a 16-pixel line.
Font& code_font() {
    if (!ui_fonts().code_font)
        ui_fonts().code_font = std::make_unique<Font>(FaceRequest{"Courier", false, false, true}, 16, 8);
    return *ui_fonts().code_font;
}

namespace {

// Em size at which the face's line (ascender + descender) fills the cell height, or,
// for fixed cells, at which the advance fits the cell width.
int em_for_cell(Face& f, int cell_height, int cell_width) {
    FT_Face face = f.face;
    // line is the face's ascender-to-descender height per em. With 1.25 and a cell of 12, the em
    // is floor(9.6) = 9. The 0.5 floor keeps odd metrics from giving a huge size.
    double line = double(face->ascender - face->descender) / face->units_per_EM;
    int em = int(std::floor(cell_height / std::max(line, 0.5)));
    if (cell_width > 0) {
        set_size(f, 100, 0);
        if (FT_Load_Char(face, 'M', FT_LOAD_DEFAULT) == 0 && face->glyph->advance.x > 0) {
            // The advance is 26.6 fixed point, so /64 gives pixels at em 100, and /100 gives
            // pixels per em pixel. At 0.6 and a cell width of 8, (8.25) / 0.6 = 13.75, which caps
            // the em at 13.
            double adv = face->glyph->advance.x / 64.0 / 100.0;
            em = std::min(em, int(std::floor((cell_width + 0.25) / adv)));
        }
    }
    return std::max(em, 4);
}

}  // namespace

Font::Font(const FaceRequest& request, int cell_height, int cell_width) : cell_height_(cell_height) {
    auto face = open_face(request);
    // If the face cannot be opened, atlas_image_ stays empty, so valid() is false and every draw
    // does nothing.
    if (!face) return;
    set_size(*face, em_for_cell(*face, cell_height, cell_width), 0);
    int asc = ascender(*face);
    int desc = descender(*face);
    // The baseline sits below the ascender by half the spare height. With cell 16, ascender 12 and
    // descender 3, the half is 0, so the baseline is 12.
    int baseline = asc + std::max(0, (cell_height - asc - desc) / 2);
    std::vector<Glyph> glyphs(256);
    int cell = 1;
    for (int c = 32; c < 256; ++c) {
        glyphs[c] = render_glyph(*face, code_point(static_cast<unsigned char>(c)), false);
        // Each slot is one pixel bigger than the largest glyph in either direction, which keeps
        // neighbouring glyphs apart. Entries below 32 stay zero-sized with no advance.
        cell = std::max({cell, glyphs[c].width + 1, glyphs[c].height + 1});
    }
    atlas_w_ = 256;
    while (atlas_w_ / cell < 16) atlas_w_ *= 2;
    uint32_t per_row = atlas_w_ / cell;
    // 224 glyph cells and one more whose first texel is opaque white, for solid fills.
    atlas_h_ = 16;
    while (atlas_h_ < (225 + per_row - 1) / per_row * cell) atlas_h_ *= 2;
    atlas_image_.assign(size_t(atlas_w_) * atlas_h_ * 4, 0);
    for (int c = 32; c < 256; ++c) {
        const Glyph& g = glyphs[c];
        int slot = c - 32;
        Entry& e = entries_[c];
        // top is the glyph's offset from the cell top. With a fixed cell width that width replaces
        // the glyph's own advance.
        e = Entry{g.left, baseline - g.top, g.width, g.height,
                  cell_width > 0 ? cell_width : g.advance,
                  int(slot % per_row) * cell, int(slot / per_row) * cell};
        for (int y = 0; y < g.height; ++y)
            for (int x = 0; x < g.width; ++x) {
                uint8_t* p = &atlas_image_[((size_t(e.v) + y) * atlas_w_ + e.u + x) * 4];
                p[0] = p[1] = p[2] = 255;
                p[3] = g.coverage[size_t(y) * g.width + x];
            }
    }
    // Slot 224 comes after the 224 glyph slots of characters 32 to 255; setting its four bytes to
    // 255 makes an opaque white texel.
    solid_x_ = int(224 % per_row) * cell;
    solid_y_ = int(224 / per_row) * cell;
    std::memset(&atlas_image_[(size_t(solid_y_) * atlas_w_ + solid_x_) * 4], 255, 4);
}

Font::~Font() {
    if (atlas_) gfx::device_resource_release(&atlas_);
}

int Font::advance(unsigned char c) const { return entries_[c].advance; }

// Stops at length or at the first NUL, like append_quads, so the measured width matches how far
// the pen moves.
int Font::text_width(const char* text, size_t length) const {
    int w = 0;
    for (size_t i = 0; i < length && text[i]; ++i) w += advance(static_cast<unsigned char>(text[i]));
    return w;
}

gfx::Texture* Font::prepare_atlas(gfx::Device& device) {
    return valid() && ensure_atlas(device) ? atlas_ : nullptr;
}

bool Font::ensure_atlas(gfx::Device& device) {
    // The texture is re-created when there is none or it belongs to another device, then filled
    // from atlas_image_.
    if (atlas_ && atlas_device_ == &device) return true;
    if (atlas_) gfx::device_resource_release(&atlas_);
    if (gfx::failed(gfx::create_texture(device, atlas_w_, atlas_h_, 1, 0, gfx::D3DFMT_A8R8G8B8,
                                        gfx::D3DPOOL_DEFAULT, &atlas_)))
        return false;
    gfx::LockedRect r;
    if (gfx::failed(atlas_->lock_rect(0, &r, nullptr, gfx::D3DLOCK_DISCARD))) {
        // When the lock fails the texture is released, so the next call tries again from scratch.
        gfx::device_resource_release(&atlas_);
        return false;
    }
    std::memcpy(r.bits, atlas_image_.data(), atlas_image_.size());
    atlas_->unlock_rect(0);
    atlas_device_ = &device;
    return true;
}

// Reads back every state that set_text_states changes: the RS, TSS and SS lists, stage 1's colour
// op, the FVF, texture 0 and the vertex shader. restore writes them back in the same order.
void SavedTextStates::save(gfx::Device& d) {
    for (size_t i = 0; i < std::size(RS); ++i) d.get_render_state(RS[i], &rs[i]);
    for (size_t i = 0; i < std::size(TSS); ++i) d.get_texture_stage_state(0, TSS[i], &tss[i]);
    for (size_t i = 0; i < std::size(SS); ++i) d.get_sampler_state(0, SS[i], &ss[i]);
    d.get_texture_stage_state(1, gfx::D3DTSS_COLOROP, &stage1_op);
    fvf = d.get_fvf();
    texture = d.get_texture(0);
    shader = d.get_vertex_shader();
}

void SavedTextStates::restore(gfx::Device& d) {
    for (size_t i = 0; i < std::size(RS); ++i) d.set_render_state(RS[i], rs[i]);
    for (size_t i = 0; i < std::size(TSS); ++i) d.set_texture_stage_state(0, TSS[i], tss[i]);
    for (size_t i = 0; i < std::size(SS); ++i) d.set_sampler_state(0, SS[i], ss[i]);
    d.set_texture_stage_state(1, gfx::D3DTSS_COLOROP, stage1_op);
    d.set_fvf(fvf);
    d.set_texture(0, texture);
    d.set_vertex_shader(shader);
}

void set_text_states(gfx::Device& d, gfx::Texture* atlas) {
    using namespace gfx;
    d.set_render_state(D3DRS_ALPHABLENDENABLE, 1);
    d.set_render_state(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d.set_render_state(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    d.set_render_state(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d.set_render_state(D3DRS_ZENABLE, 0);
    d.set_render_state(D3DRS_CULLMODE, D3DCULL_NONE);
    d.set_render_state(D3DRS_FILLMODE, D3DFILL_SOLID);
    d.set_render_state(D3DRS_ALPHATESTENABLE, 0);
    d.set_render_state(D3DRS_FOGENABLE, 0);
    d.set_render_state(D3DRS_STENCILENABLE, 0);
    // 15 enables writes to all four colour channels. Point sampling with texel-aligned quads
    // copies glyph texels to pixels unchanged.
    d.set_render_state(D3DRS_COLORWRITEENABLE, 15);
    d.set_render_state(D3DRS_SPECULARENABLE, 0);
    d.set_texture_stage_state(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    d.set_texture_stage_state(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    d.set_texture_stage_state(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    d.set_texture_stage_state(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    d.set_texture_stage_state(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    d.set_texture_stage_state(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    d.set_texture_stage_state(0, D3DTSS_RESULTARG, D3DTA_CURRENT);
    d.set_texture_stage_state(0, D3DTSS_TEXCOORDINDEX, 0);
    d.set_texture_stage_state(1, D3DTSS_COLOROP, D3DTOP_DISABLE);
    d.set_sampler_state(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    d.set_sampler_state(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    d.set_sampler_state(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    d.set_texture(0, atlas);
    d.set_vertex_shader(nullptr);
    d.set_fvf(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1);
}

void Font::append_quads(int x, int y, uint32_t argb, const char* text, size_t length,
                        const gfx::Rect& clip, std::vector<TexturedVertex>& out) const {
    if (!valid() || !text) return;
    const float iw = 1.0f / float(atlas_w_), ih = 1.0f / float(atlas_h_);
    int pen = x;
    for (size_t i = 0; i < length && text[i]; ++i) {
        const Entry& e = entries_[static_cast<unsigned char>(text[i])];
        // The glyph's pixel rectangle, clipped; texels map 1:1 onto pixels.
        int gx = pen + e.left, gy = y + e.top;
        int x0 = std::max(gx, clip.left), y0 = std::max(gy, clip.top);
        int x1 = std::min(gx + e.width, clip.right), y1 = std::min(gy + e.height, clip.bottom);
        pen += e.advance;
        // The pen still moves for a skipped glyph, so later glyphs keep their places.
        if (x0 >= x1 || y0 >= y1) continue;
        // Texture coordinates move by the amount cut away, so a partly clipped glyph shows its
        // right part. A glyph at gx 10 under a clip left of 12 starts at u = (e.u + 2) / atlas
        // width.
        float u0 = float(e.u + x0 - gx) * iw, v0 = float(e.v + y0 - gy) * ih;
        float u1 = float(e.u + x1 - gx) * iw, v1 = float(e.v + y1 - gy) * ih;
        // The half-pixel shift lines pixel centres up with texel centres for pre-transformed
        // vertices.
        float px0 = float(x0) - 0.5f, py0 = float(y0) - 0.5f, px1 = float(x1) - 0.5f, py1 = float(y1) - 0.5f;
        out.insert(out.end(), {{px0, py0, 0, 1, argb, u0, v0}, {px1, py0, 0, 1, argb, u1, v0},
                               {px1, py1, 0, 1, argb, u1, v1}, {px0, py0, 0, 1, argb, u0, v0},
                               {px1, py1, 0, 1, argb, u1, v1}, {px0, py1, 0, 1, argb, u0, v1}});
    }
}

gfx::Result Font::draw(gfx::Device& device, int x, int y, uint32_t argb, const char* text,
                       size_t length, const gfx::Rect& clip) {
    if (!valid() || !text) return gfx::D3DERR_INVALIDCALL;
    if (!ensure_atlas(device)) return gfx::D3DERR_INVALIDCALL;
    // vertices_ is a scratch list reused by each immediate draw.
    vertices_.clear();
    append_quads(x, y, argb, text, length, clip, vertices_);
    if (vertices_.empty()) return gfx::D3D_OK;
    SavedTextStates saved;
    saved.save(device);
    set_text_states(device, atlas_);
    gfx::Result r = device.draw_primitive_up(gfx::D3DPT_TRIANGLELIST, uint32_t(vertices_.size() / 3),
                                             vertices_.data(), sizeof(TexturedVertex));
    saved.restore(device);
    return r;
}

}  // namespace font
