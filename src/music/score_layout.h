// A score as it is written, before its placements are expanded into notes: the patterns
// with their notes, where each pattern is placed on the tracks, and where each block stands
// in the text. The editor edits this and writes the score back (song_model.h).
#pragma once
#include "music/synth_defs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The key degree numbers are read in.
struct ScoreScale {
    int root = 11;  // B
    std::array<int, 7> steps{0, 2, 3, 5, 7, 8, 10};

    int pitch_of(int degree) const;  // degree counted from C0's octave root
    std::optional<int> degree_of(int pitch) const;
};

// One note of a pattern: a fixed pitch, or a scale degree relative to the pattern's base.
struct PatternNote {
    int tick = 0;      // from the pattern's start
    int span = 0;      // ticks until the next token that is not a tie
    int duration = 0;  // 0: span - 1 (legato, one tick short)
    bool is_degree = false;
    int value = 0;     // pitch, or degree relative to the base
    int alter = 0;     // semitones added after the degree lookup

    int length() const { return duration ? duration : (span > 1 ? span - 1 : 1); }
};

// Lines [first, last] (from 0) of one of the score's texts.
struct ScoreBlock {
    int source = 0;
    int first = 0, last = 0;
};

struct ScorePattern {
    std::string name;
    int ticks = 0;
    int base_degree = 0;
    ScoreScale scale;  // the scale in force where the pattern is written
    std::vector<PatternNote> notes;
    ScoreBlock block;

    // The pitch of a note in a placement shifted by `shift` scale steps.
    int pitch_of(const PatternNote& note, int shift) const;
};

struct ScorePlacement {
    int bar = 0;
    int pattern = 0;  // index into ScoreLayout::patterns
    int times = 1;
    int shift = 0;
    std::string prog;             // "" for none
    std::vector<int> prog_shifts;  // one per bar, cycled

    // The shift of its `repeat`-th time through the pattern, `bars` long.
    int shift_at(int repeat, int bars) const {
        return shift + (prog_shifts.empty() ? 0 : prog_shifts[(repeat * bars) % prog_shifts.size()]);
    }
};

struct ScoreLayout {
    std::vector<ScorePattern> patterns;
    std::array<std::vector<ScorePlacement>, kTracks> placements;  // in the order written
    std::array<std::vector<ScoreBlock>, kTracks> track_blocks;
    std::array<std::optional<ScoreBlock>, kTracks> instrument_blocks;
    std::optional<ScoreBlock> expect_line;
};
