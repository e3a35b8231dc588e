// Input scripts for panels: a test opens its panels, then plays frames, each a few window
// messages (mouse position, releases, presses, motion while captured, a key, a character)
// handled exactly as the shell handles them, followed by one ui_draw_frame inside a scene.
// Works on the recording device (logic, draw calls) and on the headless OpenGL device
// (pixels, golden images). Include as "ui/ui_harness.h" from any test folder.
//
//   gfx::RecordingDevice device;
//   ui_test::UiHarness ui(device);
//   ui_open_panel(&doc, text_editor_panel, "TextEdit", &op, nullptr);
//   ui.frame();                           // the panel appears at the end of this frame
//   ui.click(150, 130);                   // press, then release, each one frame
//   ui.frame({.key = window::VK_END});
//   ui.frame({.x = 120, .y = 140, .press = 1});
//   ui.frame({.dx = 10});                 // dragged 10 pixels right, button still held
//   ui.frame({.release = 1});
//   ui.frame_of(messages);                // all arrived before one frame: the frame loop's
//                                         // queue hands them out over as many as it needs
//
// Set CORVANE_UPDATE_GOLDENS=1 to write the golden images again (expect_golden).
#pragma once
#include "app/input.h"
#include "app/input_queue.h"
#include "platform/shell/shell_state.h"
#include "operators/texture/image_files.h"
#include "ui/ui_font.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/read_back.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/resource_list.h"
#include "platform/window/window.h"
#include "support/golden_actual.h"
#include "ui/ui_panel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ui_test {

// One frame of input. Order: releases, the free cursor's move, presses, captured motion,
// key-down, character.
struct Step {
    int32_t x = -1, y = -1;  // move the free cursor here (-1: stay); ignored while captured
    uint32_t release = 0;    // buttons let go (1 left, 2 right, 4 middle)
    uint32_t press = 0;      // buttons pressed
    int32_t dx = 0, dy = 0;  // motion while a button is held
    uint32_t key = 0;        // virtual-key code of a key-down
    uint32_t ch = 0;         // character code of a character message
};

class NullCursor : public CursorControl {
public:
    void place(int32_t, int32_t) override {}
    void show(bool) override {}
};

class UiHarness {
public:
    explicit UiHarness(gfx::Device& device) : device_(device) {
        const gfx::PresentParameters& p = device.present_parameters();
        shell().screen_width = int32_t(p.back_buffer_width);
        shell().screen_height = int32_t(p.back_buffer_height);
        shell().device = &device;
        // The cursor starts away from every panel and from the screen border.
        shell().mouse_x = shell().mouse_y = 2;
    }
    // The fonts' atlases go before the harness's device does.
    ~UiHarness() {
        font::ui_fonts().reset();
        gfx::device_resources().reset();
    }
    UiHarness(const UiHarness&) = delete;
    UiHarness& operator=(const UiHarness&) = delete;

    void frame(const Step& s = {}) {
        using window::Message;
        NullCursor cursor;
        for (uint32_t bit = 1; bit <= 4; bit <<= 1)
            if (s.release & bit) main_window_message({Message::ButtonUp, bit, 0, 0}, cursor);
        if (s.x >= 0 && s.y >= 0) main_window_message({Message::MouseMove, 0, s.x, s.y}, cursor);
        for (uint32_t bit = 1; bit <= 4; bit <<= 1)
            if (s.press & bit) main_window_message({Message::ButtonDown, bit, 0, 0}, cursor);
        if (s.dx || s.dy)
            main_window_message({Message::MouseMove, 0, shell().screen_width / 2 + s.dx,
                                 shell().screen_height / 2 + s.dy}, cursor);
        if (s.key) main_window_message({Message::KeyDown, s.key, 0, 0}, cursor);
        if (s.ch) main_window_message({Message::Char, s.ch, 0, 0}, cursor);
        draw();
    }
    // Window messages that all arrive while one frame is drawn, taken as the frame loop
    // takes them; returns the number of frames it took to deliver them all (a queue that
    // never empties fails the test instead of hanging it).
    int frame_of(const std::vector<window::Message>& messages) {
        for (const window::Message& m : messages) queue_.push(m);
        NullCursor cursor;
        int frames = 0;
        do {
            queue_.deliver(cursor);
            draw();
            ++frames;
        } while (!queue_.empty() && frames < 4 * int(messages.size()) + 8);
        EXPECT_TRUE(queue_.empty()) << "messages still waiting after " << frames << " frames";
        return frames;
    }
    // The messages of a left click at (x, y), of a key-down with its character, of a
    // printable text as the window layer sends it (see type).
    static std::vector<window::Message> click_messages(int32_t x, int32_t y) {
        using window::Message;
        return {{Message::MouseMove, 0, x, y}, {Message::ButtonDown, 1, x, y},
                {Message::ButtonUp, 1, x, y}};
    }
    static std::vector<window::Message> text_messages(const std::string& text) {
        using window::Message;
        std::vector<Message> out;
        for (char c : text) {
            out.push_back({Message::KeyDown, key_of(c), 0, 0});
            out.push_back({Message::Char, uint32_t(uint8_t(c)), 0, 0});
        }
        return out;
    }

    void run(std::initializer_list<Step> steps) {
        for (const Step& s : steps) frame(s);
    }

    // A left click: pressed in one frame, released in the next.
    void click(int32_t x, int32_t y, uint32_t button = 1) {
        frame({.x = x, .y = y, .press = button});
        frame({.release = button});
    }
    // Press at (x, y), move by (dx, dy) in the next frame, release in the one after.
    void drag(int32_t x, int32_t y, int32_t dx, int32_t dy, uint32_t button = 1) {
        frame({.x = x, .y = y, .press = button});
        frame({.dx = dx, .dy = dy});
        frame({.release = button});
    }
    void key(uint32_t vk, uint32_t ch = 0) { frame({.key = vk, .ch = ch}); }
    // Printable characters as the window layer delivers them, one per frame: the key-down
    // (letters and digits as themselves, other keys as a punctuation key), then the character.
    void type(const std::string& text) {
        for (char c : text) frame({.key = key_of(c), .ch = uint32_t(uint8_t(c))});
    }
    static uint32_t key_of(char c) {
        if (c >= 'a' && c <= 'z') return uint32_t(c - 32);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return uint32_t(c);
        return 0xBA;
    }

    // The frame as the shell draws it: clear, scene, panels.
    void draw() {
        device_.clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device_.begin_scene();
        ui_draw_frame();
        device_.end_scene();
    }

private:
    gfx::Device& device_;
    InputQueue queue_;
};

// A solid box or a glyph as the toolkit queued it, decoded from the recorded draws.
struct Quad {
    float x0, y0, x1, y1;
    uint32_t colour;
    bool solid;  // one texel (a fill or a straight line), not a glyph
};

inline std::vector<Quad> recorded_quads(const gfx::RecordingDevice& d) {
    std::vector<Quad> out;
    for (const auto& draw : d.draws) {
        if (draw.call.type != gfx::D3DPT_TRIANGLELIST || !draw.call.vb) continue;
        const auto* v = reinterpret_cast<const font::TexturedVertex*>(
                            draw.call.vb->contents() + draw.call.vertex_offset) +
                        draw.call.first_vertex;
        for (uint32_t i = 0; i + 6 <= draw.call.vertex_count; i += 6) {
            const font::TexturedVertex* q = v + i;
            bool solid = true;
            for (int k = 1; k < 6; ++k) solid &= q[k].u == q[0].u && q[k].v == q[0].v;
            out.push_back({q[0].x, q[0].y, q[2].x, q[2].y, q[0].color, solid});
        }
    }
    return out;
}

// Solid quads of a colour.
inline std::vector<Quad> fills_of(const gfx::RecordingDevice& d, uint32_t colour) {
    std::vector<Quad> out;
    for (const Quad& q : recorded_quads(d))
        if (q.solid && q.colour == colour) out.push_back(q);
    return out;
}

// Glyphs drawn in a colour whose quads start inside the rectangle.
inline size_t glyphs_in(const gfx::RecordingDevice& d, uint32_t colour, float x0, float y0,
                        float x1, float y1) {
    size_t n = 0;
    for (const Quad& q : recorded_quads(d))
        n += !q.solid && q.colour == colour && q.x0 >= x0 && q.x0 < x1 && q.y0 >= y0 && q.y0 < y1;
    return n;
}

// The headless OpenGL device at the shell's default screen size.
inline std::unique_ptr<gfx::GlDevice> headless_device(uint32_t width = 1024, uint32_t height = 768) {
    gfx::PresentParameters p;
    p.back_buffer_width = width;
    p.back_buffer_height = height;
    p.presentation_interval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;
    std::string error;
    auto device = gfx::GlDevice::create_headless(p, error);
    EXPECT_TRUE(device) << "no headless OpenGL 3.3 context: " << error;
    return device;
}

// The back buffer's pixels (0xAARRGGBB) inside x0..x1-1, y0..y1-1; empty when it cannot be read.
inline std::vector<uint32_t> screen_pixels(gfx::Device& d, int x0, int y0, int x1, int y1) {
    std::vector<uint32_t> all, out;
    int32_t width = 0, height = 0;
    if (!gfx::read_back_buffer(d, all, width, height)) return out;
    for (int y = y0; y < y1; ++y)
        out.insert(out.end(), all.begin() + size_t(y) * width + x0, all.begin() + size_t(y) * width + x1);
    return out;
}

// Compares a region of the screen with tests/<path>.png. Glyph edges are antialiased by
// FreeType, whose output may move by a step between builds: a pixel may differ by 8 per
// channel, and 0.5% of the pixels by more.
inline void expect_golden(gfx::Device& d, const std::string& path, int x0, int y0, int x1, int y1) {
    const std::vector<uint32_t> got = screen_pixels(d, x0, y0, x1, y1);
    ASSERT_FALSE(got.empty());
    const std::string file = std::string(CORVANE_TEST_DATA) + "/" + path + ".png";
    if (std::getenv("CORVANE_UPDATE_GOLDENS")) {
        std::string error;
        ASSERT_TRUE(write_texture_png(file, got.data(), x1 - x0, y1 - y0, error)) << error;
    }
    std::vector<uint32_t> want;
    int w = 0, h = 0;
    ASSERT_TRUE(read_texture_png(file, want, w, h)) << file;
    ASSERT_EQ(w, x1 - x0) << file;
    ASSERT_EQ(h, y1 - y0) << file;
    size_t off = 0;
    for (size_t i = 0; i < got.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = int((got[i] >> shift) & 255), b = int((want[i] >> shift) & 255);
            if (std::abs(a - b) > 8) {
                ++off;
                break;
            }
        }

    if (off > got.size() / 200)
        ADD_FAILURE() << file << ": " << off << " pixels differ" << write_actual_picture(file, got.data(), x1 - x0, y1 - y0);
}

}  // namespace ui_test
