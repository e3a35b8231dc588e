// The song as the editor edits it: the score's patterns, their notes and where they are
// placed on the tracks, and its instruments. Writing it back gives score text the reader
// reads to the same song. What the edits did not touch is written as it was read, comments
// and layout included; a pattern, instrument or track that changed is written anew in
// place of its block:
//   - a pattern as "base" (when it has scale degrees) and one "note" line per note, in tick
//     order (degree notes stay degrees, so they follow the placements' shifts);
//   - an instrument as one line per field, unit types and modulation words by name;
//   - a track as one block of its placements, where its last block stood (the others go).
// New instruments and patterns go before the first track block (their notes are note
// names, so the scale there does not matter); new tracks at the end. Once notes changed,
// an "expect" line is written with the counts the tracks now have.
#pragma once
#include "music/score.h"

#include <array>
#include <string>
#include <vector>

struct SongModel {
    std::string name;                // of the score, in messages
    std::vector<std::string> lines;  // the text as read, each line with its line end
    Score score;                     // instruments and checks (tracks as read)
    ScoreLayout layout;
    size_t patterns_read = 0;        // layout.patterns past these are new
    std::vector<bool> pattern_changed;
    std::array<bool, kTracks> track_changed{};
    std::array<bool, kTracks> instrument_changed{};
    bool notes_changed = false;
};

// A score text as a model; false with "name:line: message" for a text the reader refuses.
bool song_model_read(const std::string& name, const std::string& text, SongModel& model, std::string& error);
// The score text of the model.
std::string song_model_write(const SongModel& model);

// A note of a pattern.
struct NoteRef {
    int pattern = -1;
    int note = -1;
};

// A note as it sounds on a track: one time through one placement of its pattern.
struct TrackNote {
    int tick = 0, pitch = 0, length = 0;
    int placement = 0;  // index into the track's placements
    int repeat = 0;     // which time through the pattern
    NoteRef ref;
};

// Every note the track plays, placement by placement.
std::vector<TrackNote> song_model_track_notes(const SongModel& model, int track);
// The placement (index) of the track covering the tick, the last written when several do;
// -1 for none.
int song_model_placement_at(const SongModel& model, int track, int tick);
// The tick a placement's `repeat`-th time through its pattern starts at.
int song_model_repeat_start(const SongModel& model, int track, int placement, int repeat);

// Adds a note sounding at an absolute tick: into the pattern placed there (so every
// placement of it gets it), else into a new one-bar pattern placed at that bar. A track
// without an instrument gets the default one. Returns the note, or {-1, -1} when the note
// cannot be (pitch outside 0..255, tick outside the song's bars).
NoteRef song_model_add_note(SongModel& model, int track, int tick, int pitch, int length);
// Moves a note shown at `where` to an absolute tick and pitch and gives it a length; the
// tick stays inside the same time through the pattern. False when nothing changed. Notes
// and placements that are not (any more) in the model are left alone by every edit.
bool song_model_set_note(SongModel& model, int track, const TrackNote& where, int tick, int pitch, int length);
void song_model_remove_note(SongModel& model, NoteRef ref);

// Placements of patterns on a track.
void song_model_move_placement(SongModel& model, int track, int placement, int bar);
void song_model_remove_placement(SongModel& model, int track, int placement);
// How many times in a row a placement plays its pattern (1..4096) and its shift along the
// scale (-64..64).
void song_model_set_placement(SongModel& model, int track, int placement, int times, int shift);
// Places a pattern at a bar; returns the placement's index.
int song_model_add_placement(SongModel& model, int track, int pattern, int bar);

// The model's instrument for a track was edited (by the instruments page): it is written,
// also for a track that had none.
void song_model_instrument_changed(SongModel& model, int track);
