/*
 * Draws the Main panel from top to bottom in one pass through helper rows, each laying out labels,
 * buttons and value fields and ending with ui_new_line. The rows edit the shared editor state
 * directly: file actions go through the project session, and camera and clock settings are stored
 * as 16-bit float codes. The time and channel rows copy values between the fields and the
 * animation channels on every draw. The two Play buttons share anim_playing and music_playing, so
 * starting the music stops the clock and the clock's Play button stops the music.
 */
#include "editor/main_panel.h"

#include <cstdio>
#include <string>

#include "document/animation.h"
#include "document/flt16.h"
#include "document/page.h"
#include "editor/editor_state.h"
#include "editor/project_session.h"
#include "music/music.h"
#include "music/project_song.h"
#include "operators/texture/image_cache.h"
#include "operators/texture/texture_image.h"
#include "ui/ui_value.h"
#include "ui/ui_widgets.h"
#include "ui/value_adapters.h"

namespace {

constexpr uint32_t pressed_if(bool on) { return on ? uint32_t(UI_PRESSED) : 0u; }

// Sizes passed in the flags of labels and buttons, combined with pressed_if by |.
constexpr uint32_t L32 = 0x20, L64 = 0x40, L128 = 0x80, L176 = 0xB0, L240 = 0xF0;

void label_f(uint32_t flags, const char* format, auto... args) {
    char text[64];
    // snprintf cuts the text to 63 characters plus the terminator, so long formatted values are
    // truncated rather than overflowing.
    std::snprintf(text, sizeof text, format, args...);
    ui_label(text, flags);
}

// The path field edits a copy of the project's path; "Open" and "Save as" act on it.
int value_path(void* data, int operation, char* text) {
    auto& path = *static_cast<std::string*>(data);
    switch (operation) {
    case UI_FORMAT: std::snprintf(text, kUiEditCapacity, "%s", path.c_str()); return 0;
    case UI_PARSE:
        // Identical text returns 0, so committing an unchanged path counts as no edit.
        if (path == text) return 0;
        path = text;
        return 1;
    case UI_WIDTH: return 112;
    default: return 0;
    }
}

void file_buttons() {
    editor::ProjectSession& project = editor::state().project;
    if (ui_button("Load", L64)) editor::load_project(project.path, false);
    if (ui_button("Merge", L64)) editor::load_project(editor::beside_project("merge.opg"), true);
    if (ui_button("Save", L64)) editor::save_project(project.path);
    if (ui_button("Export", L64)) editor::export_project();
    ui_new_line();
    if (!project.recovery_time.empty()) {
        if (ui_button("Recover", L64)) editor::recover_project();
        ui_label(project.recovery_time.c_str(), L176);
        ui_new_line();
    }
    ui_value(&project.path_field, value_path);
    // Read after ui_value, so a path committed this frame is the one that Open and Save as use.
    const std::string path = project.path_field;  // the buttons may change the field
    if (ui_button("Open", L64)) editor::load_project(path, false);
    if (ui_button("Save as", L64)) editor::save_project(path);
    ui_new_line();
}

void camera_position(const PreviewCamera& c) {
    ui_label("Position", L64);
    label_f(L64, "%.2f", c.x);
    label_f(L64, "%.2f", c.y);
    label_f(L64, "%.2f", c.z);
    ui_new_line();
    ui_new_line();
}

// One row of texture sides; the button of the current side shows pressed.
void texture_sides(const char* name, bool height) {
    static const struct {
        const char* text;
        int side;
        uint32_t width;
    } sides[] = {{"64", 64, L32}, {"128", 128, L32}, {"256", 256, L32}, {"512", 512, L32}, {"1024", 1024, L64}};
    ui_label(name, L64);
    const ImageSize size = image_size();
    for (const auto& s : sides) {
        // Only the side that this row sets is compared. With an image of 256 x 128, the height row
        // shows 128 pressed, and clicking 512 there calls set_image_size(256, 512).
        const int current = height ? size.height : size.width;
        if (ui_button(s.text, s.width | pressed_if(current == s.side)))
            set_image_size(height ? size.width : s.side, height ? s.side : size.height);
    }
    ui_new_line();
}

void texture_rows() {
    texture_sides("Tex width", false);
    texture_sides("Tex height", true);
    ui_label("Tex cache", L64);
    label_f(L64, "%d", int(image_cache_count()));
    if (ui_button("Clear", L64)) image_cache_clear();
    ui_new_line();
    ui_new_line();
}

void code_row(const char* name, uint16_t& code) {
    ui_label(name, L64);
    ui_value(&code, value_f16);
    ui_new_line();
}

void camera_settings(editor::EditorSettings& s) {
    code_row("Cam Speed", s.cam_speed);
    code_row("Cam MSens", s.cam_msens);
    code_row("Cam FOV", s.cam_fov);
    ui_new_line();
}

// The time channel's field shows the channel as it runs; typing or dragging sets it.
void time_channel(editor::EditorSettings& s) {
    ui_label("Chan #0", L64);
    uint16_t& code = s.channel_codes[0];
    // Re-encoded from the running channel on every draw so that the field follows the clock; only
    // an edit made this frame writes back, rounded to a 16-bit float.
    code = flt16_encode(channels()[0]);
    if (ui_value(&code, value_f16)) channels()[0] = flt16_decode(code);
    if (ui_button("Play", L64 | pressed_if(s.anim_playing))) {
        // While music plays, this button stops it instead of toggling the clock; anim_playing was
        // already cleared when the music started.
        if (s.music_playing) {
            music_stop();
            s.music_playing = false;
        } else {
            s.anim_playing = !s.anim_playing;
        }
    }
    ui_new_line();
    code_row("Start", s.start);
    code_row("End", s.end);
    code_row("Speed", s.speed);
}

void speed_buttons(editor::EditorSettings& s) {
    static const char* const names[] = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64"};
    float speed = 1.0f;
    for (const char* name : names) {
        // Each button halves the speed: 1/1 sets 1.0 and 1/8 sets 0.125 bars per second, and all
        // seven values are exact as 16-bit floats.
        if (ui_button(name, L32)) s.speed = flt16_encode(speed);
        speed *= 0.5f;
    }
    ui_new_line();
}

// Music from the start bar plays ":root" in the preview when there is one; the time
// channel then follows the music instead of the clock.
void music_row(editor::EditorSettings& s) {
    ui_label("Start bar", L64);
    ui_value(&s.start_bar, value_u16);
    if (ui_button("Play", L64 | pressed_if(s.music_playing))) {
        if (s.music_playing) {
            music_stop();
            s.music_playing = false;
        } else {
            // Without a ':root' operator the preview keeps what it showed, and the music still
            // starts.
            if (Operator* root = find_operator(":root", nullptr)) editor::state().preview_operator = root;
            // The start bar is multiplied by 4 for music_play_from; for example, bar 3 passes 12.
            music_play_from(int(s.start_bar) * 4);
            s.music_playing = true;
            // Clearing anim_playing stops editor_update from advancing the clock while the music
            // sets channel 0.
            s.anim_playing = false;
        }
    }
    ui_new_line();
    ui_new_line();
}

// While the panel is drawn these fields own channels 1 to 7.
void channel_rows(editor::EditorSettings& s) {
    for (int i = 1; i <= 7; ++i) {
        label_f(L64, "Chan #%d", i);
        ui_value(&s.channel_codes[i], value_f16);
        ui_new_line();
        // Unlike channel 0, the channel is written from the stored code on every draw, so the
        // field's value replaces whatever the channel held.
        channels()[i] = flt16_decode(s.channel_codes[i]);
    }
}

}  // namespace

void main_panel(void*, int mode, int) {
    // Any other mode returns before drawing anything.
    if (mode != 1 && mode != 2) return;
    editor::EditorSettings& s = editor::state().settings;
    ui_label("Main panel", L128);
    ui_new_line();
    // Shows whatever the last action wrote to the status: file actions, undo and redo, or a value
    // field's report of text that is not a value.
    ui_message(editor::state().status.c_str(), L240);
    ui_new_line();
    file_buttons();
    camera_position(s.camera);
    texture_rows();
    camera_settings(s);
    time_channel(s);
    speed_buttons(s);
    music_row(s);
    channel_rows(s);
}
