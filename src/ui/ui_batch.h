// The queue behind the drawing calls: the frame's vertices and the runs that draw them.
#pragma once
#include "ui/ui_font.h"
#include "platform/gfx/device.h"

#include <cstdint>
#include <vector>

struct UiDrawRun {
    gfx::PrimitiveType type = gfx::D3DPT_TRIANGLELIST;
    gfx::Texture* texture = nullptr;
    bool scissored = false;  // slanted lines: cut by the device
    gfx::Rect scissor{};
    uint32_t first = 0;      // first vertex in UiBatch::vertices
    uint32_t count = 0;      // vertices
};

struct UiBatch {
    std::vector<font::TexturedVertex> vertices;
    std::vector<UiDrawRun> runs;
    gfx::Rect clip{0, 0, 1024, 768};  // right and bottom exclusive
    bool clip_whole_screen = true;
    font::Font* current_font = nullptr;   // whose atlas fills use

    // The vertex buffer: DISCARD on the frame's first flush, appended to by later ones.
    gfx::VertexBuffer* buffer = nullptr;  // registered device resource slot
    gfx::Device* buffer_device = nullptr;
    uint32_t buffer_vertices = 0;         // capacity
    uint32_t used_vertices = 0;           // written this frame
    bool frame_started = true;

    // The run that the next vertices of this kind extend.
    UiDrawRun& run_for(gfx::PrimitiveType type, gfx::Texture* texture, bool scissored);
    void release_buffer();
};
