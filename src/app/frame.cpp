/*
 * Draws one editor frame, or a bare progress screen during long work, on the shell's device. Each
 * path first checks the cooperative level: a lost device that can be reset is reset and the frame
 * skipped, and any other failure skips silently. A drawn frame is counted, cleared to opaque black
 * over the whole screen, updated by the editor and drawn by the interface, then music output is
 * updated, the frame presented and its time accounted.
 */
#include "app/frame_timing.h"
#include "app/shell.h"
#include "editor/editor_update.h"
#include "platform/shell/shell_state.h"
#include "music/music.h"
#include "platform/gfx/resource_list.h"
#include "platform/window/keys.h"
#include "ui/ui_panel.h"

namespace {

void full_screen_viewport(gfx::Device& d) {
    gfx::Viewport vp;
    vp.x = 0;
    vp.y = 0;
    vp.width = static_cast<uint32_t>(shell().screen_width);
    vp.height = static_cast<uint32_t>(shell().screen_height);
    vp.min_z = 0.0f;
    vp.max_z = 1.0f;
    d.set_viewport(vp);
}

void clear_black(gfx::Device& d) {
    // Colour, depth and stencil are cleared together: opaque black, depth at the far plane (1.0),
    // stencil 0.
    d.clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL,
            0xFF000000, 1.0f, 0);
}

// Releases every default-pool object and resets with the kept parameters. The result
// is not examined: a failed reset is tried again on the next frame.
void reset_device(gfx::Device& d) {
    gfx::device_resources_release_all();
    gfx::PresentParameters& pp = present_params();
    pp.back_buffer_width = static_cast<uint32_t>(shell().screen_width);
    pp.back_buffer_height = static_cast<uint32_t>(shell().screen_height);
    pp.back_buffer_format = gfx::D3DFMT_A8R8G8B8;
    pp.back_buffer_count = 1;
    d.reset(pp);
}

// False when the device would not begin the scene.
bool update_and_draw(gfx::Device& d) {
    // The editor updates even when the scene then fails to begin, so its state advances while
    // nothing is drawn.
    editor_update();
    const bool drawn = d.begin_scene() == gfx::D3D_OK;
    if (drawn) {
        ui_draw_frame();
        d.end_scene();
    }
    return drawn;
}

}  // namespace

void render_frame() {
    gfx::Device* d = shell().device;
    if (!d) return;
    const gfx::Result level = d->test_cooperative_level();
    if (level == gfx::D3DERR_DEVICENOTRESET) {
        reset_device(*d);
        return;
    }
    if (level != gfx::D3D_OK) return;

    ++shell().frame_counter;
    full_screen_viewport(*d);
    // Switched off so the clear covers the whole viewport whatever scissor state the last frame
    // left.
    d->set_render_state(gfx::D3DRS_SCISSORTESTENABLE, 0);
    clear_black(*d);
    // Without a begun scene nothing is presented, music output is not updated and the frame is not
    // counted toward the rate.
    if (!update_and_draw(*d)) return;
    music_update_output();
    d->present();
    account_frame_rate(shell().frame_time);
}

void show_progress(float fraction) {
    // Escape, or a close request, ends the program here: nothing is unsaved yet.
    if (window::key_held(window::VK_ESCAPE) || window::close_requested()) window::exit_now(0);
    const float p = progress_to_present(fraction);
    if (p < 0) return;
    if (gfx::Device* d = shell().device) {
        const gfx::Result level = d->test_cooperative_level();
        if (level == gfx::D3D_OK) {
            full_screen_viewport(*d);
            clear_black(*d);
            if (d->begin_scene() == gfx::D3D_OK) {
                d->end_scene();
                d->present();
            }
        } else if (level == gfx::D3DERR_DEVICENOTRESET) {
            reset_device(*d);
        }
    }
    shell().last_progress = p;
}
