/*
 * Draws flat shapes and text through the device. A fill is two pre-transformed triangles carrying
 * the vertex colour, a frame is four one-pixel fills along the edges, and text goes to the font
 * with the painter's clip rectangle. Fills rely on set_flat_states having been applied first.
 */
#include "ui/painter.h"

namespace ui {

// Stage 0 passes the vertex's diffuse colour and alpha through unchanged, because depth test,
// culling, blending and texture 0 are all turned off.
void set_flat_states(gfx::Device& d) {
    d.set_render_state(gfx::D3DRS_ZENABLE, gfx::D3DZB_FALSE);
    d.set_render_state(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d.set_render_state(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d.set_texture(0, nullptr);
    d.set_texture_stage_state(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_SELECTARG1);
    d.set_texture_stage_state(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_DIFFUSE);
    d.set_texture_stage_state(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d.set_texture_stage_state(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_DIFFUSE);
    d.set_fvf(gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE);
}

void Painter::fill(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) {
    struct V { float x, y, z, rhw; uint32_t c; };
    // The corners are x..x+w by y..y+h, so fill(10, 20, 4, 2) spans 10 to 14 across and 20 to 22
    // down.
    const float l = float(x), t = float(y), r = float(x + w), b = float(y + h);
    // The two triangles share the diagonal from (r,t) to (l,b). z is 0 and rhw is 1 because the
    // positions are already screen pixels.
    const V v[6] = {{l, t, 0, 1, argb}, {r, t, 0, 1, argb}, {l, b, 0, 1, argb},
                    {r, t, 0, 1, argb}, {r, b, 0, 1, argb}, {l, b, 0, 1, argb}};
    d.draw_primitive_up(gfx::D3DPT_TRIANGLELIST, 2, v, sizeof(V));
}

void Painter::frame(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb) {
    // The top and bottom rows span the full width and the side columns the full height, so each
    // corner pixel is drawn twice.
    fill(x, y, w, 1, argb);
    fill(x, y + h - 1, w, 1, argb);
    fill(x, y, 1, h, argb);
    fill(x + w - 1, y, 1, h, argb);
}

void Painter::text(font::Font& f, int32_t x, int32_t y, const std::string& s, uint32_t argb) {
    f.draw(d, x, y, argb, s.data(), s.size(), clip);
}

void Painter::text_centred(int32_t x, int32_t y, int32_t w, int32_t h, const std::string& s, uint32_t argb) {
    // Integer division puts an odd leftover pixel right and below: w 100 and tw 37 give x + 31.
    const int tw = normal.text_width(s.data(), s.size());
    text(normal, x + (w - tw) / 2, y + (h - normal.line_height()) / 2, s, argb);
}

}  // namespace ui
