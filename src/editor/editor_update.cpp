#include "editor/editor_update.h"

#include <cmath>

#include "document/animation.h"
#include "document/flt16.h"
#include "editor/editor_state.h"
#include "editor/main_panel.h"
#include "editor/page_list.h"
#include "editor/preview_panel.h"
#include "editor/project_session.h"
#include "editor/song_panel.h"
#include "music/music.h"
#include "platform/shell/shell_state.h"
#include "ui/ui_panel.h"

namespace {

// Opened back to front: the last one opened comes to the front. The Song panel waits
// hidden for its key.
void open_first_panels() {
    ui_hide_panel(ui_open_panel(nullptr, editor::song_panel, "Song", nullptr, nullptr));
    ui_open_panel(nullptr, main_panel, "Main", nullptr, nullptr);
    ui_open_panel(nullptr, preview_panel, "Render", nullptr, nullptr);
    ui_open_panel(nullptr, editor::page_list_panel, "PageList", nullptr, nullptr);
}

// Channel 0 runs at Speed bars per second and jumps back by whole loops once it reaches
// End; a loop that is empty or reversed holds it at Start. Below Start it is left alone,
// so a time typed in before the loop runs up into it.
void advance_animation_clock(const editor::EditorSettings& s) {
    float& time = channels()[0];
    time += flt16_decode(s.speed) * shell().frame_time;
    const float start = flt16_decode(s.start), end = flt16_decode(s.end);
    if (start >= end) {
        time = start;
        return;
    }
    if (time >= end) time = end + std::fmod(time - end, end - start) - (end - start);
    if (time >= end) time = start;  // rounding at the loop's end
}

}  // namespace

void editor_update() {
    editor::EditorSettings& s = editor::state().settings;
    if (s.first_frame) {
        open_first_panels();
        editor::begin_editing();
        s.first_frame = false;
    }
    editor::autosave_tick(shell().frame_time);
    if (s.anim_playing) advance_animation_clock(s);
    if (s.music_playing) channels()[0] = music_bars(music_time());
}
