/*
 * Draws and edits the Song panel: a piano roll of one track's notes, with a bar ruler and a strip
 * of that track's pattern placements above it, or the instruments page in its place. Each frame
 * song_panel lays out the control rows, builds a Roll from the layout and the SongView, lets
 * playback move the view, takes mouse input (only in mode 1) and then draws. Edits go to the song
 * model at once; commit hands them on through song_edited once a gesture ends, so a drag makes one
 * step. The selection, drag and view state lives in the editor state's SongView and persists
 * across frames.
 */
#include "editor/song_panel.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "editor/editor_state.h"
#include "editor/song_session.h"
#include "music/music.h"
#include "platform/shell/shell_state.h"
#include "platform/window/keys.h"
#include "ui/ui_draw.h"
#include "ui/ui_state.h"
#include "ui/ui_value.h"
#include "ui/ui_widgets.h"
#include "ui/value_adapters.h"

namespace editor {

namespace {

// The code treats music time as beats of 12 ticks and a bar as 4 beats, so a bar is 48 ticks here.
constexpr int32_t kTickPixels = 2;   // a bar is 96 pixels wide
constexpr int32_t kRowPixels = 6;    // one semitone
constexpr int32_t kRulerPixels = 14;
constexpr int32_t kStripPixels = 14;
constexpr int32_t kGripPixels = 4;   // a note's last pixels lengthen it
constexpr int32_t kKeyPixels = 24;   // the note names left of the roll
constexpr int kSongBars = 164;       // what the song's length holds
constexpr int kTopNote = 127;
constexpr uint32_t L32 = 0x20, L48 = 0x30, L80 = 0x50;

constexpr uint32_t kRollBack = 0xFF262626, kBlackKeyRow = 0xFF1C1C1C, kBarLine = 0xFF6A6A6A,
                   kBeatLine = 0xFF3C3C3C, kStepLine = 0xFF2E2E2E, kFaintNote = 0xFF4A4A58,
                   kSelected = 0xFFFFFFFF, kCursor = 0xFFFFD040, kPlayLine = 0xFFFF4040,
                   kLoopBand = 0xFF3A5A3A, kRulerBack = 0xFF303030, kRulerText = 0xFFC8C8C8;

// The roll's rectangle and what its edges show.
struct Roll {
    // height is kept a whole number of kRowPixels rows by roll_of, so every pitch row has its full
    // height.
    int32_t left, top, width, height;  // the notes' area
    int32_t ruler_top, strip_top;
    int first_tick, low;

    // Tick and pitch map to screen and back with these; the lowest pitch `low` is the bottom row.
    // With height 120 (20 rows) and low 48, pitch 48's row starts at top+114 and top_pitch() is
    // 67.
    int32_t x_of(int tick) const { return left + (tick - first_tick) * kTickPixels; }
    int32_t y_of(int pitch) const { return top + height - (pitch - low + 1) * kRowPixels; }
    // Integer division rounds toward zero, so x left of `left` gives wrong ticks; press checks the
    // bounds before calling it.
    int tick_at(int32_t x) const { return first_tick + (x - left) / kTickPixels; }
    int pitch_at(int32_t y) const { return low + (top + height - 1 - y) / kRowPixels; }
    int last_tick() const { return first_tick + width / kTickPixels; }
    int top_pitch() const { return low + height / kRowPixels - 1; }
};

SongView& view() { return state().song_view; }
SongModel& model() { return song_session().model; }

// A colour of its own for each pattern, so that its placements are seen to be one; the
// selected note's pattern halfway to white.
uint32_t pattern_colour(int pattern, bool bright) {
    static const uint32_t hues[] = {0xFF4F8FD0, 0xFFD08F4F, 0xFF6FC06F, 0xFFC06FB0,
                                    0xFFC0C050, 0xFF50C0C0, 0xFFA080E0, 0xFFE07070};
    // Patterns past the eighth reuse the hues, so only neighbours within eight are told apart by
    // colour.
    const uint32_t c = hues[pattern % 8];
    // Halving each channel leaves room to add 0x7F without carrying into the next channel: 0x4F
    // becomes 0x27+0x7F = 0xA6, halfway to white.
    return bright ? 0xFF000000 | (((c >> 1) & 0x7F7F7F) + 0x7F7F7F) : c;
}

bool black_key(int pitch) { return (0x54A >> (pitch % 12)) & 1; }  // C#, D#, F#, G#, A#

// Rounds down to a multiple of grid even for negative ticks: tick -5, grid 12 gives (-5+12)%12 = 7
// and -5-7 = -12, where a plain tick % grid would give 0.
int snap(int tick, int grid) { return tick - ((tick % grid) + grid) % grid; }

// ---- editing -------------------------------------------------------------------------

void commit() {
    std::string error;
    // Failures only reach the status line; the model keeps the edit.
    if (!song_edited(error)) state().status = "Song: " + error;
}

// The selection is kept as tick and pitch, not as a pointer, because the note list is built anew
// each frame; after a move, drag selects the note again at its new place.
const TrackNote* selected_note(const std::vector<TrackNote>& notes) {
    const SongView& v = view();
    if (!v.note_selected) return nullptr;
    for (const TrackNote& n : notes)
        if (n.tick == v.note_tick && n.pitch == v.note_pitch) return &n;
    return nullptr;
}

void select_note(int tick, int pitch, int placement) {
    SongView& v = view();
    v.note_selected = true;
    v.note_tick = tick;
    v.note_pitch = pitch;
    v.placement = placement;
}

// A selected note is removed before a selected placement; with neither, nothing is committed.
void remove_selected(const std::vector<TrackNote>& notes) {
    SongView& v = view();
    if (const TrackNote* n = selected_note(notes)) {
        song_model_remove_note(model(), n->ref);
        v.note_selected = false;
    } else if (v.placement >= 0) {
        song_model_remove_placement(model(), v.track, v.placement);
        v.placement = -1;
    } else {
        return;
    }
    commit();
}

// The selected placement once more at the cursor.
void place_again() {
    SongView& v = view();
    const auto& placements = model().layout.placements[v.track];
    if (v.placement < 0) return;
    // The new placement becomes the selection, so Place pressed again adds another copy at the
    // cursor.
    v.placement = song_model_add_placement(model(), v.track, placements[v.placement].pattern, v.cursor_bar);
    commit();
}

// ---- drawing -------------------------------------------------------------------------

void draw_grid(const Roll& r) {
    fill_rect(r.left, r.top, r.left + r.width, r.top + r.height, kRollBack);
    for (int p = r.low; p <= r.top_pitch(); ++p)
        if (black_key(p)) fill_rect(r.left, r.y_of(p), r.left + r.width, r.y_of(p) + kRowPixels, kBlackKeyRow);
    // A grid of 0 would never advance the loop below, hence at least 1.
    const int grid = std::max<int>(view().grid, 1);
    for (int t = snap(r.first_tick, grid); t <= r.last_tick(); t += grid) {
        const uint32_t colour = t % kTicksPerBar == 0 ? kBarLine : t % 12 == 0 ? kBeatLine : kStepLine;
        // With grid 1 the step lines would be 2 pixels apart, so only beat and bar lines are drawn
        // then.
        if (colour == kStepLine && grid * kTickPixels < 4) continue;
        // Bar lines reach up through the ruler and strip; beat and step lines stay in the notes
        // area.
        draw_line(r.x_of(t), colour == kBarLine ? r.ruler_top : r.top, r.x_of(t), r.top + r.height - 1, colour);
    }
}

// The names of the C rows along the left edge.
void draw_keys(const Roll& r) {
    fill_rect(r.left - kKeyPixels, r.top, r.left, r.top + r.height, kRulerBack);
    for (int p = r.low; p <= r.top_pitch(); ++p)
        if (p % 12 == 0) draw_text(r.left - kKeyPixels + 1, r.y_of(p) - 6, kRulerText, "C%d", p / 12);
}

void draw_ruler(const Roll& r) {
    const SongView& v = view();
    fill_rect(r.left, r.ruler_top, r.left + r.width, r.strip_top, kRulerBack);
    if (v.loop && v.loop_to > v.loop_from)
        fill_rect(std::max(r.left, r.x_of(v.loop_from * kTicksPerBar)), r.ruler_top,
                  std::min(r.left + r.width, r.x_of(v.loop_to * kTicksPerBar)), r.strip_top, kLoopBand);
    for (int bar = r.first_tick / kTicksPerBar; bar * kTicksPerBar <= r.last_tick(); ++bar)
        draw_text(r.x_of(bar * kTicksPerBar) + 2, r.ruler_top, kRulerText, "%d", bar);
    const int32_t cx = r.x_of(v.cursor_bar * kTicksPerBar);
    // The cursor mark at the ruler's top is 7 pixels wide, centred on the line that runs down
    // through the notes.
    fill_rect(cx - 3, r.ruler_top, cx + 4, r.ruler_top + 4, kCursor);
    draw_line(cx, r.ruler_top, cx, r.top + r.height - 1, kCursor);
}

void draw_strip(const Roll& r) {
    const SongView& v = view();
    const auto& placements = model().layout.placements[v.track];
    for (size_t i = 0; i < placements.size(); ++i) {
        const ScorePlacement& pl = placements[i];
        const ScorePattern& p = model().layout.patterns[pl.pattern];
        // A placement spans its pattern's length times the number of plays; placements wholly
        // outside the view are skipped.
        const int start = pl.bar * kTicksPerBar, end = start + pl.times * p.ticks;
        if (end <= r.first_tick || start > r.last_tick()) continue;
        std::string label = p.name + (pl.times > 1 ? " x" + std::to_string(pl.times) : "");
        // One pixel less than the span leaves a gap between placements that touch.
        draw_box(r.x_of(start), r.strip_top, (end - start) * kTickPixels - 1, kStripPixels - 1,
                 pattern_colour(pl.pattern, false), label.c_str(), int(i) == v.placement, false);
    }
}

void draw_note(const Roll& r, const TrackNote& n, uint32_t colour) {
    if (n.tick + n.length < r.first_tick || n.tick > r.last_tick() || n.pitch < r.low || n.pitch > r.top_pitch())
        return;
    // A note starting left of the view is cut at the left edge, and any note is at least 2 pixels
    // wide so that short ones stay visible.
    const int32_t x0 = std::max(r.left, r.x_of(n.tick)), x1 = std::max(x0 + 2, r.x_of(n.tick + n.length));
    fill_rect(x0, r.y_of(n.pitch) + 1, std::min(x1, r.left + r.width), r.y_of(n.pitch) + kRowPixels, colour);
}

void draw_notes(const Roll& r, const std::vector<TrackNote>& notes) {
    // Other tracks go first in a faint colour, so the edited track's notes are drawn over them.
    for (int t = 0; t < kTracks; ++t)
        if (t != view().track)
            for (const TrackNote& n : song_model_track_notes(model(), t)) draw_note(r, n, kFaintNote);
    const TrackNote* chosen = selected_note(notes);
    const int pattern = chosen ? chosen->ref.pattern : -1;
    // Every note of the selected note's pattern is brightened, showing what else an edit of that
    // pattern changes.
    for (const TrackNote& n : notes) draw_note(r, n, pattern_colour(n.ref.pattern, n.ref.pattern == pattern));
    if (chosen)
        draw_rect(r.x_of(chosen->tick), r.y_of(chosen->pitch), r.x_of(chosen->tick + chosen->length),
                  r.y_of(chosen->pitch) + kRowPixels, kSelected);
}

void draw_play_position(const Roll& r) {
    if (!state().settings.music_playing) return;
    const int tick = int(music_time() * 12.0f);
    if (tick < r.first_tick || tick > r.last_tick()) return;
    draw_line(r.x_of(tick), r.ruler_top, r.x_of(tick), r.top + r.height - 1, kPlayLine);
}

// ---- input ---------------------------------------------------------------------------

void press_in_roll(const Roll& r, const std::vector<TrackNote>& notes, int32_t x, int32_t y) {
    SongView& v = view();
    const int tick = r.tick_at(x), pitch = r.pitch_at(y);
    // Searched from the end, so of overlapping notes the one drawn last, on top, is hit.
    for (auto n = notes.rbegin(); n != notes.rend(); ++n) {
        // The hit area is at least 2 ticks long, so a 1-tick note can still be clicked.
        if (n->pitch != pitch || tick < n->tick || tick >= n->tick + std::max(n->length, 2)) continue;
        select_note(n->tick, n->pitch, n->placement);
        v.drag_note = *n;
        // A press on the note's last kGripPixels pixels lengthens it; anywhere else moves it.
        v.drag = x >= r.x_of(n->tick + n->length) - kGripPixels ? SongDrag::LengthenNote : SongDrag::MoveNote;
        return;
    }
    const int at = snap(tick, std::max<int>(v.grid, 1));
    // A click on empty space adds a note one grid step long at the snapped tick; a negative
    // pattern in the reference means no note was added.
    const NoteRef ref = song_model_add_note(model(), v.track, at, pitch, std::max<int>(v.grid, 1));
    if (ref.pattern < 0) return;
    v.edited = true;
    // The new note is found in the rebuilt list and selected with a lengthen drag, so pressing and
    // dragging right draws a longer note in one gesture.
    for (const TrackNote& n : song_model_track_notes(model(), v.track))
        if (n.ref.pattern == ref.pattern && n.ref.note == ref.note && n.tick == at) {
            select_note(n.tick, n.pitch, n.placement);
            v.drag_note = n;
            v.drag = SongDrag::LengthenNote;
        }
}

void press_in_strip(const Roll& r, int32_t x) {
    SongView& v = view();
    const int tick = r.tick_at(x);
    v.placement = song_model_placement_at(model(), v.track, tick);
    v.note_selected = false;
    if (v.placement < 0) return;
    v.drag = SongDrag::MovePlacement;
    // drag_bar keeps the bar at the press; drag adds the whole offset to it, so rounding errors do
    // not build up.
    v.drag_bar = model().layout.placements[v.track][v.placement].bar;
}

void press(const Roll& r, const std::vector<TrackNote>& notes) {
    const UiInput& in = ui_state().input;
    SongView& v = view();
    if (in.mouse_x < r.left || in.mouse_x >= r.left + r.width || in.mouse_y < r.ruler_top ||
        in.mouse_y >= r.top + r.height)
        return;
    // The drag offsets start at zero for each press; drag sums them from here.
    v.drag_dx = v.drag_dy = 0;
    // A press in the ruler moves the play cursor to the bar under it, never before bar 0.
    if (in.mouse_y < r.strip_top) v.cursor_bar = uint16_t(std::max(0, r.tick_at(in.mouse_x) / kTicksPerBar));
    else if (in.mouse_y < r.top) press_in_strip(r, in.mouse_x);
    else press_in_roll(r, notes, in.mouse_x, in.mouse_y);
}

// Whole grid steps (or bars) of a drag's pixels, rounded to the nearest.
int steps_of(int pixels, int step_pixels) { return int(std::lround(double(pixels) / step_pixels)); }

void drag() {
    SongView& v = view();
    v.drag_dx += shell().mouse_dx;
    v.drag_dy += shell().mouse_dy;
    // The mouse movement is consumed, so nothing else in the frame acts on it.
    shell().mouse_dx = shell().mouse_dy = 0;
    const int grid = std::max<int>(v.grid, 1);
    const TrackNote& n = v.drag_note;
    bool changed = false;
    if (v.drag == SongDrag::MovePlacement) {
        // The new bar is the bar at the press plus the whole drag in bars, never below 0.
        const int bar = std::max(0, v.drag_bar + steps_of(v.drag_dx, kTicksPerBar * kTickPixels));
        changed = bar != model().layout.placements[v.track][v.placement].bar;
        if (changed) song_model_move_placement(model(), v.track, v.placement, bar);
    } else {
        const int steps = steps_of(v.drag_dx, grid * kTickPixels);
        const bool move = v.drag == SongDrag::MoveNote;
        const int tick = move ? n.tick + steps * grid : n.tick;
        // Screen y grows downward, so dragging down by two rows (12 pixels) lowers the note two
        // semitones.
        const int pitch = move ? n.pitch - steps_of(v.drag_dy, kRowPixels) : n.pitch;
        // Lengthening changes the length by whole grid steps and never below 1 tick.
        const int length = move ? n.length : std::max(1, n.length + steps * grid);
        changed = song_model_set_note(model(), v.track, n, tick, pitch, length);
        // The moved note is found again by its placement, repeat and pattern reference, which do
        // not change, and its new tick and pitch become the selection.
        if (changed)
            for (const TrackNote& m : song_model_track_notes(model(), v.track))
                if (m.placement == n.placement && m.repeat == n.repeat && m.ref.note == n.ref.note &&
                    m.ref.pattern == n.ref.pattern)
                    select_note(m.tick, m.pitch, m.placement);
    }
    v.edited |= changed;
}

void release() {
    SongView& v = view();
    v.drag = SongDrag::None;
    // All changes of one gesture are committed together when the button is released.
    if (v.edited) commit();
    v.edited = false;
}

void roll_input(const Roll& r, const std::vector<TrackNote>& notes) {
    const UiInput& in = ui_state().input;
    SongView& v = view();
    if (v.drag == SongDrag::None && (in.pressed & 1)) press(r, notes);
    if (v.drag != SongDrag::None && (in.buttons & 1)) drag();
    else if (v.drag != SongDrag::None || v.edited) release();
    // The Delete key is cleared after use, so it removes only one thing per press.
    if (shell().last_key == window::VK_DELETE) {
        remove_selected(notes);
        shell().last_key = 0;
    }
}

// ---- the rows above the roll ------------------------------------------------------------

constexpr uint32_t pressed_if(bool on) { return on ? uint32_t(UI_PRESSED) : 0u; }

void play_button(SongView& v) {
    EditorSettings& s = state().settings;
    if (!ui_button(s.music_playing ? "Stop" : "Play", L48 | pressed_if(s.music_playing))) return;
    if (s.music_playing) {
        music_stop();
    } else {
        // Playback starts at the cursor bar, 4 beats per bar, and stops animation playback.
        music_play_from(int(v.cursor_bar) * 4);
        s.anim_playing = false;
    }
    s.music_playing = !s.music_playing;
}

void value_row(const char* label, uint16_t& value, int lo, int hi) {
    ui_label(label, L32);
    ui_value(&value, value_u16);
    // The value is clamped after the field edits it, so typed numbers out of range snap to the
    // nearest bound.
    value = uint16_t(std::clamp<int>(value, lo, hi));
}

// The selected placement: its pattern and bar, how many times it plays the pattern and
// its shift along the scale.
void placement_row(SongView& v) {
    const auto& placements = model().layout.placements[v.track];
    // The placement index may refer to another track or a removed placement.
    if (v.placement < 0 || v.placement >= int(placements.size())) return;
    const ScorePlacement& p = placements[v.placement];
    const std::string where = model().layout.patterns[p.pattern].name + " at bar " + std::to_string(p.bar);
    ui_label(where.c_str(), 0x80);
    v.times = p.times;  // the fields are known by where their values are kept
    v.shift = p.shift;
    ui_label("Times", L32);
    // changed is taken before the Shift field so that both fields are drawn every frame, whichever
    // one changed.
    const bool changed = ui_value(&v.times, value_s32);
    ui_label("Shift", L32);
    if (ui_value(&v.shift, value_s32) || changed) {
        song_model_set_placement(model(), v.track, v.placement, v.times, v.shift);
        // The change is committed by roll_input's release, when the mouse button is up.
        v.edited = true;
    }
}

void control_rows(SongView& v) {
    if (ui_button("Notes", L48 | pressed_if(!v.instruments))) v.instruments = false;
    if (ui_button("Instruments", L80 | pressed_if(v.instruments))) v.instruments = true;
    const uint16_t track = v.track;
    value_row("Track", v.track, 0, kTracks - 1);
    if (v.track != track) {  // what was selected belongs to the other track
        v.note_selected = false;
        v.placement = -1;
    }
    value_row("Bar", v.first_bar, 0, kSongBars - 1);
    value_row("Note", v.low_note, 0, kTopNote);
    value_row("Grid", v.grid, 1, kTicksPerBar);
    play_button(v);
    if (ui_button("Loop", L48 | pressed_if(v.loop))) v.loop = !v.loop;
    // From and To may reach kSongBars, one past the last bar, so a loop can end at the song's end.
    value_row("From", v.loop_from, 0, kSongBars);
    value_row("To", v.loop_to, 0, kSongBars);
    if (ui_button("Place", L48)) place_again();
    ui_new_line();
    const SongSession& song = song_session();
    // A faulty song shows its fault in place of its name, and song_panel then draws nothing below.
    ui_label(song.fault.empty() ? song.model.name.c_str() : song.fault.c_str(), 0xF0);
    if (!v.instruments && song.fault.empty()) placement_row(v);
    ui_new_line();
}

// Loop and follow: the position jumps back to "From" at "To", and the view keeps it in sight.
void follow_music(SongView& v, const Roll& r) {
    if (!state().settings.music_playing) return;
    const float beats = music_time();
    // Once playback reaches To it restarts at From; music_time is read again afterwards so the
    // view follows the new position.
    if (v.loop && v.loop_to > v.loop_from && beats >= v.loop_to * 4.0f) music_play_from(v.loop_from * 4);
    const int tick = int(music_time() * 12.0f);
    // The view jumps to the bar of the play position when it leaves the view, but not during a
    // drag, so the roll does not move under the mouse.
    if (v.drag == SongDrag::None && (tick < r.first_tick || tick > r.last_tick()))
        v.first_bar = uint16_t(std::clamp(tick / kTicksPerBar, 0, kSongBars - 1));
}

Roll roll_of(const SongView& v) {
    const UiLayout& l = ui_state().layout;
    const int32_t left = l.line_x + 2 + kKeyPixels, ruler = l.y + 2;
    // The roll fills the client area right of the key column, but is at least 64 pixels wide and 4
    // rows tall.
    const int32_t width = std::max(64, l.client_left + l.client_width - 4 - left);
    const int32_t top = ruler + kRulerPixels + kStripPixels;
    const int32_t height = std::max(4 * kRowPixels, l.client_top + l.client_height - 4 - top);
    // The height is rounded down to whole rows: 125 pixels gives 120, 20 rows.
    return {left, top, width, height - height % kRowPixels, ruler, ruler + kRulerPixels,
            v.first_bar * kTicksPerBar, v.low_note};
}

// The track's instrument; a change is a step once the mouse button is up.
void instruments_page(SongView& v) {
    const UiLayout& l = ui_state().layout;
    // The page shows the track's instrument, and the track follows the instrument picked there, so
    // the two stay the same.
    v.instruments_view.instrument = v.track;
    const PageArea area{l.x, l.y, l.client_left + l.client_width - l.x, l.client_top + l.client_height - l.y};
    if (song_instruments_page(model().score.instruments, v.instruments_view, area)) {
        song_model_instrument_changed(model(), v.instruments_view.instrument);
        v.edited = true;
    }
    v.track = uint16_t(std::clamp(v.instruments_view.instrument, 0, kTracks - 1));
    // A change made while the button is down, as in a drag over a value field, is committed once
    // it is released.
    if (v.edited && !(ui_state().input.buttons & 1)) {
        commit();
        v.edited = false;
    }
}

}  // namespace

void song_panel(void*, int mode, int) {
    if (mode != 1 && mode != 2) return;
    SongView& v = view();
    control_rows(v);
    if (!song_session().fault.empty()) return;
    if (v.instruments) {
        instruments_page(v);
        return;
    }
    // A placement removed or reloaded since the last frame can leave the index out of range, so
    // the selection is dropped.
    if (v.placement >= int(model().layout.placements[v.track].size())) v.placement = -1;
    const Roll r = roll_of(v);
    follow_music(v, r);
    // The notes are read before input so that a press finds what was on screen; in mode 1 the
    // drawing reads them again to show this frame's edit.
    const std::vector<TrackNote> notes = song_model_track_notes(model(), v.track);
    if (mode == 1) roll_input(r, notes);
    draw_grid(r);
    draw_keys(r);
    draw_ruler(r);
    draw_strip(r);
    draw_notes(r, mode == 1 ? song_model_track_notes(model(), v.track) : notes);
    draw_play_position(r);
    // Reserves the roll and key column in the layout so what follows in the panel goes below it.
    ui_advance(r.width + kKeyPixels + 4, r.top + r.height - ui_state().layout.y);
}

}  // namespace editor
