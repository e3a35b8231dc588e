// The shell's main sequence: device creation and release, the frame, the progress
// display while the song renders, vertex shader creation, and the program's entry.
#pragma once
#include "platform/gfx/device.h"
#include "platform/window/window.h"

#include <memory>

// The device is owned here; shell().device points at it while it exists.
bool create_device(window::Window& window);
// Adopts a device made elsewhere (headless runs and tests).
void adopt_device(std::unique_ptr<gfx::Device> device);
void release_device();

// The present parameters the device was created with, reused for every reset.
gfx::PresentParameters& present_params();

void render_frame();
void show_progress(float fraction);

// Every vertex shader of the program is made here: with hardware vertex processing the
// stream is first rewritten as version 1.1.
gfx::Result create_vertex_shader(const uint32_t* tokens, gfx::VertexShader** result);

// The program: options dialog, window and device, music, frame loop. The one optional
// argument names the project file (default "work.opg"). Returns 0, or 2 for bad arguments.
int run_corvane(int argc, char** argv);
