/*
 * Queues the toolkit's rectangles, lines and text as pre-transformed textured vertices in the
 * shared UiBatch, and sends them to the device only in ui_flush. Vertices are grouped into runs
 * that share a primitive type, an atlas texture and, for slanted lines, a scissor rectangle. Fills
 * sample the opaque white texel of the current font's atlas, so fills and glyphs can share one
 * run. Straight lines, fills and glyphs are cut to the clip rectangle here on the CPU; slanted
 * lines record the clip in their run for the device scissor. The clip each call uses is whatever
 * set_clip last stored, and ui_flush copies the whole list into the dynamic vertex buffer, draws
 * every run, then empties the queue.
 */
#include "ui/ui_draw.h"

#include "platform/shell/shell_state.h"
#include "platform/gfx/resource_list.h"
#include "ui/ui_state.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Bytes per vertex, used both for the buffer sizes and for the stream stride.
constexpr uint32_t kStride = sizeof(font::TexturedVertex);

UiBatch& batch() { return ui_state().batch; }

gfx::Rect screen_rect() { return {0, 0, shell().screen_width, shell().screen_height}; }

// The atlas that fills go with: the font drawn last, else the interface font.
font::Font& fill_font() {
    // current_font is cleared at the start of each frame, so the first fill of a frame falls back
    // to the interface font. Reusing the font of the last text keeps that fill in the same run as
    // the glyphs before it.
    UiBatch& b = batch();
    if (!b.current_font) b.current_font = &font::interface_font();
    return *b.current_font;
}

// A solid quad over pixels x0..x1-1, y0..y1-1, cut to the clip rectangle.
void solid_quad(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    gfx::Device* d = shell().device;
    UiBatch& b = batch();
    // The clip's right and bottom edges are exclusive because set_clip adds one. A quad over x
    // 10..20 inside a clip with right edge 15 becomes 10..15, five pixels wide.
    x0 = std::max(x0, b.clip.left);
    y0 = std::max(y0, b.clip.top);
    x1 = std::min(x1, b.clip.right);
    y1 = std::min(y1, b.clip.bottom);
    // Also skips quads that the clip has cut down to nothing.
    if (!d || x0 >= x1 || y0 >= y1) return;
    font::Font& f = fill_font();
    gfx::Texture* atlas = f.prepare_atlas(*d);
    if (!atlas) return;
    const float u = f.solid_u(), v = f.solid_v();
    const float l = float(x0), t = float(y0), r = float(x1), btm = float(y1);
    // The run is taken before the insert. A new run's first index is the current vertex count, so
    // the six vertices belong to it whether it is new or merged.
    b.run_for(gfx::D3DPT_TRIANGLELIST, atlas, false).count += 6;
    b.vertices.insert(b.vertices.end(), {{l, t, 0, 1, colour, u, v}, {r, t, 0, 1, colour, u, v},
                                         {r, btm, 0, 1, colour, u, v}, {l, t, 0, 1, colour, u, v},
                                         {r, btm, 0, 1, colour, u, v}, {l, btm, 0, 1, colour, u, v}});
}

// A slanted line: drawn as a line by the device, cut by its scissor.
void slanted_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    gfx::Device* d = shell().device;
    UiBatch& b = batch();
    if (!d || b.clip.left >= b.clip.right || b.clip.top >= b.clip.bottom) return;
    font::Font& f = fill_font();
    gfx::Texture* atlas = f.prepare_atlas(*d);
    if (!atlas) return;
    const float u = f.solid_u(), v = f.solid_v();
    // Scissored, so this run keeps the current clip; run_for starts a new run whenever the clip
    // differs from the last scissored run's clip.
    b.run_for(gfx::D3DPT_LINELIST, atlas, true).count += 2;
    b.vertices.insert(b.vertices.end(), {{float(x0), float(y0), 0, 1, colour, u, v},
                                         {float(x1), float(y1), 0, 1, colour, u, v}});
}

// Formats into a 1024-byte buffer and narrows the clip's right edge to cut_x; draw_text passes
// INT32_MAX, so only the clip cuts it. It makes f the current font, so fills that follow stay on
// this atlas.
void text(font::Font& f, int32_t x, int32_t y, int32_t cut_x, uint32_t colour,
          const char* format, va_list args) {
    gfx::Device* d = shell().device;
    if (!d) return;
    char buffer[1024];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (n <= 0) return;
    // vsnprintf returns the full length it wanted, so longer text is cut to what the buffer held.
    // For example, 2000 characters become 1023.
    const size_t length = std::min(size_t(n), sizeof buffer - 1);
    gfx::Texture* atlas = f.prepare_atlas(*d);
    if (!atlas) return;
    UiBatch& b = batch();
    b.current_font = &f;
    gfx::Rect clip = b.clip;
    clip.right = std::min(clip.right, cut_x);
    const size_t before = b.vertices.size();
    f.append_quads(x, y, colour, buffer, length, clip, b.vertices);
    const uint32_t added = uint32_t(b.vertices.size() - before);
    if (added == 0) return;
    // The run is chosen after the glyphs went in: they belong at its end either way.
    UiDrawRun& run = b.run_for(gfx::D3DPT_TRIANGLELIST, atlas, false);
    // A run that run_for has just made has its first index set to the vertex count, which now
    // points past the glyphs. Resetting it to before makes the run cover them.
    if (run.count == 0) run.first = uint32_t(before);
    run.count += added;
}

// The device's scissor from the clip rectangle.
void apply_clip(gfx::Device& d) {
    // Turns the scissor off when the clip is the whole screen; otherwise it raises an inverted
    // right or bottom edge to a zero-size rectangle before setting the scissor.
    const UiBatch& b = batch();
    if (b.clip_whole_screen) {
        d.set_render_state(gfx::D3DRS_SCISSORTESTENABLE, 0);
        return;
    }
    gfx::Rect r = b.clip;
    r.right = std::max(r.right, r.left);
    r.bottom = std::max(r.bottom, r.top);
    d.set_scissor_rect(r);
    d.set_render_state(gfx::D3DRS_SCISSORTESTENABLE, 1);
}

// Room for the queued vertices: the frame's first flush discards, later ones append.
font::TexturedVertex* map_buffer(gfx::Device& d, uint32_t count, uint32_t& start) {
    // A buffer made on another device is dropped and re-created here.
    UiBatch& b = batch();
    if (b.buffer && b.buffer_device != &d) b.release_buffer();
    // Writing starts again at offset 0, with a discard lock, at the first flush of a frame or when
    // the rest of the buffer cannot hold count. Later flushes in the frame lock with no-overwrite
    // after the earlier data, which draws may still be reading.
    if (b.frame_started || b.used_vertices + count > b.buffer_vertices) b.used_vertices = 0;
    if (!b.buffer || count > b.buffer_vertices) {
        b.release_buffer();
        uint32_t capacity = 4096;
        while (capacity < count) capacity *= 2;
        if (gfx::failed(gfx::create_vertex_buffer(d, capacity * kStride,
                                                  gfx::D3DUSAGE_DYNAMIC | gfx::D3DUSAGE_WRITEONLY,
                                                  font::kTexturedVertexFvf, gfx::D3DPOOL_DEFAULT,
                                                  &b.buffer)))
            return nullptr;
        b.buffer_device = &d;
        b.buffer_vertices = capacity;
    }
    void* bits = nullptr;
    const uint32_t flags = b.used_vertices == 0 ? gfx::D3DLOCK_DISCARD : gfx::D3DLOCK_NOOVERWRITE;
    if (gfx::failed(b.buffer->lock(b.used_vertices * kStride, count * kStride, &bits, flags)))
        return nullptr;
    // start is the offset in vertices of this flush's data; draw_runs adds it to each run's first
    // index.
    start = b.used_vertices;
    b.used_vertices += count;
    b.frame_started = false;
    return static_cast<font::TexturedVertex*>(bits);
}

// Needs at least one run, which ui_flush checks. The scissor starts off and is switched only when
// a run's scissored flag differs from the last one. Textures are bound only when they change.
// Triangle runs draw count / 3 primitives and line runs count / 2.
void draw_runs(gfx::Device& d, uint32_t start) {
    UiBatch& b = batch();
    font::SavedTextStates saved;
    saved.save(d);
    font::set_text_states(d, b.runs.front().texture);
    d.set_stream_source(0, b.buffer, 0, kStride);
    gfx::Texture* bound = b.runs.front().texture;
    bool scissor_on = false;
    d.set_render_state(gfx::D3DRS_SCISSORTESTENABLE, 0);
    for (const UiDrawRun& run : b.runs) {
        if (run.texture != bound) d.set_texture(0, bound = run.texture);
        if (run.scissored) d.set_scissor_rect(run.scissor);
        if (run.scissored != scissor_on)
            d.set_render_state(gfx::D3DRS_SCISSORTESTENABLE, (scissor_on = run.scissored) ? 1 : 0);
        const uint32_t per = run.type == gfx::D3DPT_LINELIST ? 2 : 3;
        d.draw_primitive(run.type, start + run.first, run.count / per);
    }
    saved.restore(d);
}

}  // namespace

// Merges with the last run only when the type, texture and scissored flag match and, for scissored
// runs, its stored scissor equals the current clip. Unscissored runs ignore the clip because their
// vertices are already cut. The returned reference lives in runs and is used before anything else
// is pushed.
UiDrawRun& UiBatch::run_for(gfx::PrimitiveType type, gfx::Texture* texture, bool scissored) {
    if (!runs.empty()) {
        UiDrawRun& last = runs.back();
        const bool same_cut = !scissored || (last.scissor.left == clip.left && last.scissor.top == clip.top &&
                                             last.scissor.right == clip.right &&
                                             last.scissor.bottom == clip.bottom);
        if (last.type == type && last.texture == texture && last.scissored == scissored && same_cut)
            return last;
    }
    UiDrawRun run;
    run.type = type;
    run.texture = texture;
    run.scissored = scissored;
    run.scissor = clip;
    run.first = uint32_t(vertices.size());
    runs.push_back(run);
    return runs.back();
}

// Zeroing the counts makes the next map_buffer create a new buffer and start at offset 0.
void UiBatch::release_buffer() {
    if (buffer) gfx::device_resource_release(&buffer);
    buffer_device = nullptr;
    buffer_vertices = 0;
    used_vertices = 0;
}

// Takes inclusive edges and stores exclusive right and bottom edges, limited to the screen.
// set_clip(0, 0, w - 1, h - 1) gives exactly the screen and sets clip_whole_screen, which makes
// apply_clip turn the scissor off.
void set_clip(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    UiBatch& b = batch();
    const gfx::Rect screen = screen_rect();
    b.clip = {std::max(x0, screen.left), std::max(y0, screen.top), std::min(x1 + 1, screen.right),
              std::min(y1 + 1, screen.bottom)};
    b.clip_whole_screen = b.clip.left == screen.left && b.clip.top == screen.top &&
                          b.clip.right == screen.right && b.clip.bottom == screen.bottom;
}

void draw_line(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    // Horizontal and vertical lines become one-pixel quads that cover both ends. (5,3)-(2,3) fills
    // x 2..5 of row 3, and a single point fills one pixel. Any other line goes to slanted_line.
    if (y0 == y1)
        solid_quad(std::min(x0, x1), y0, std::max(x0, x1) + 1, y0 + 1, colour);
    else if (x0 == x1)
        solid_quad(x0, std::min(y0, y1), x0 + 1, std::max(y0, y1) + 1, colour);
    else
        slanted_line(x0, y0, x1, y1, colour);
}

void draw_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    draw_line(x0, y0, x1, y0, colour);
    draw_line(x1, y0, x1, y1, colour);
    draw_line(x1, y1, x0, y1, colour);
    draw_line(x0, y1, x0, y0, colour);
}

void fill_rect(int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    // The corners may come in either order; the larger edge stays exclusive.
    solid_quad(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1), colour);
}

void draw_box(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t colour,
              const char* label, bool pressed, bool flat) {
    fill_rect(x, y, x + width, y + height, colour);
    if (!flat) {
        const uint32_t light = pressed ? 0xFF000000 : 0xFFFFFFFF;
        const uint32_t dark = pressed ? 0xFFFFFFFF : 0xFF000000;
        // r and b are the last pixel column and row inside the box, so the bevel sits on its inner
        // edge.
        const int32_t r = x + width - 1, b = y + height - 1;
        draw_line(x, y, r, y, light);
        draw_line(x, y, x, b, light);
        draw_line(x, b, r, b, dark);
        draw_line(r, y, r, b, dark);
    }
    if (label) draw_text_w(x + 2, y - 1, width - 4, flat ? 0xFFC8C8C8 : 0xFF000000, "%s", label);
}

void draw_text(int32_t x, int32_t y, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    text(font::interface_font(), x, y, INT32_MAX, colour, format, args);
    va_end(args);
}

void draw_text_w(int32_t x, int32_t y, int32_t width, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    text(font::interface_font(), x, y, x + width, colour, format, args);
    va_end(args);
}

void draw_code_text(int32_t x, int32_t y, int32_t width, uint32_t colour, const char* format, ...) {
    va_list args;
    va_start(args, format);
    text(font::code_font(), x, y, x + width, colour, format, args);
    va_end(args);
}

void ui_flush() {
    gfx::Device* d = shell().device;
    UiBatch& b = batch();
    // With no device, or when the buffer cannot be mapped, the queue is still emptied below, so
    // nothing carries over into the next flush.
    if (d && !b.runs.empty()) {
        uint32_t start = 0;
        const uint32_t count = uint32_t(b.vertices.size());
        if (font::TexturedVertex* out = map_buffer(*d, count, start)) {
            std::memcpy(out, b.vertices.data(), size_t(count) * kStride);
            b.buffer->unlock();
            draw_runs(*d, start);
        }
    }
    b.vertices.clear();
    b.runs.clear();
    if (d) apply_clip(*d);
}
