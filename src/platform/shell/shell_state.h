// The shell's process-wide state: start-up settings, display, timing and input. Every
// subsystem reads it; the window messages and the frame loop write it.
#pragma once
#include <cstdint>

namespace gfx { class Device; }

struct StartupSettings {
    int32_t resolution = 1;    // 0: 800x600, 1: 1024x768, 2: 1280x1024
    bool vs_1_1 = true;        // "Use vertex shader 1.1"
    bool no_vsync = true;      // "Disable VSync"
    bool save_wav = false;     // "Render music to disk"
    bool load_wav = true;      // "Use music from disk"
};

struct ShellState {
    StartupSettings settings;

    // Display
    int32_t screen_width = 1024;
    int32_t screen_height = 768;
    gfx::Device* device = nullptr;
    bool software_vertex_processing = false;

    // Timing
    float frame_time = 0.0f;
    int32_t frame_counter = 0;
    int32_t frames_per_second = 0;
    float fps_accumulator = 0.0f;  // seconds towards the next frames_per_second update
    int32_t fps_frames = 0;

    // Input
    int32_t mouse_x = 0, mouse_y = 0;
    uint32_t mouse_buttons = 0;  // held: 1 left, 2 right, 4 middle
    uint32_t mouse_pressed = 0;  // pressed and not yet consumed
    int32_t mouse_dx = 0, mouse_dy = 0;
    uint32_t last_key = 0;
    uint32_t last_key_modifiers = 0;  // window::Modifier bits held when last_key went down
    uint32_t last_char = 0;
    int32_t window_x = 0, window_y = 0;

    // Progress display
    float last_progress = -1.0f;

    void reset() { *this = ShellState{}; }
};

ShellState& shell();

// The shell's part of a session: start, stop and reset all make its state fresh (nothing of
// it is installed elsewhere).
void shell_layer_start();
void shell_layer_stop();
void shell_layer_reset();

// Screen size of a resolution index (out-of-range indices give the default 1024 x 768).
void resolution_size(int32_t resolution, int32_t& width, int32_t& height);
