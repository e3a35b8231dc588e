// The Song panel (F6): the song's notes as a piano roll of one track at a time over the
// song's bars (time across, pitch up) with the other tracks faint behind it, the track's
// placements of patterns in a strip above it, and a ruler with the cursor and the loop.
// A click on empty roll adds a note at the grid step (a 16th by default) and a drag
// lengthens it; a drag on a note moves it (or lengthens it from its last pixels); Delete
// removes the selected note, or the selected placement. A note belongs to its pattern, so
// an edit changes every placement of it. Each edit is an undo step and is heard once it
// ends. Play plays from the cursor (channel 0 follows the music, so the demo plays along),
// the view follows the position, and Loop plays the bars from "From" to "To" over again.
// "Instruments" shows the track's instrument in place of the roll (song_instruments.h).
#pragma once
#include "editor/song_instruments.h"
#include "music/song_model.h"

#include <cstdint>

namespace editor {

enum class SongDrag { None, MoveNote, LengthenNote, MovePlacement };

struct SongView {
    uint16_t track = 0;
    uint16_t first_bar = 0;  // at the roll's left edge
    uint16_t low_note = 36;  // at its bottom row
    uint16_t grid = 3;       // ticks per grid step: 3 is a 16th
    uint16_t cursor_bar = 0;
    uint16_t loop_from = 0, loop_to = 4;
    bool loop = false;
    // The selected note, by where it sounds; the selected placement, by index.
    bool note_selected = false;
    int note_tick = 0, note_pitch = 0;
    int placement = -1;
    int32_t times = 1, shift = 0;  // the selected placement's, as its fields edit them
    // The drag in progress: what it started from, and the mouse motion since.
    SongDrag drag = SongDrag::None;
    TrackNote drag_note;
    int drag_bar = 0;
    int drag_dx = 0, drag_dy = 0;
    bool edited = false;  // the song changed in a step not yet ended
    // The instruments page in place of the roll; it shows the track's instrument.
    bool instruments = false;
    SongInstrumentsView instruments_view;
};

void song_panel(void* user_data, int mode, int unused);

}  // namespace editor
