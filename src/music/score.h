// The score: a song written as text. Instruments are named fields of the 137 definition
// bytes; notes are written in patterns (scale degrees or note names, step sequences and
// drum grids) and placed bar by bar on the tracks. Reading expands every placement into
// the notes of each track, which lay out as song bytes for the sequencer. The language is
// described for authors in docs/score.md.
//
// A score comes from outside: every mistake is reported as "name:line: message" and never
// stops the reader any other way; what it may expand to is bounded (kScoreNoteLimit).
#pragma once
#include "music/score_layout.h"
#include "music/song_data.h"
#include "music/synth_defs.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

constexpr int kTicksPerBar = 48;
// The last bar a track's placement can name.
constexpr int kScoreLastBar = 4096;
// A score may expand to this many notes at most (the built-in song has 7750).
constexpr size_t kScoreNoteLimit = 1u << 20;
// Score files larger than this are refused before they are read.
constexpr size_t kScoreFileLimit = 4u << 20;

struct ScoreNote {
    int32_t tick = 0;      // absolute start tick
    int32_t pitch = 0;     // note number, 57 = 440 Hz
    int32_t duration = 0;  // ticks from the start to the note-off
    uint32_t origin = 0;   // the placement that made it: index into Score::origins
};

struct Score {
    std::array<InstrumentDef, kTracks> instruments{};
    std::array<bool, kTracks> defined{};
    std::array<std::vector<ScoreNote>, kTracks> tracks;  // sorted by tick, stable
    std::optional<std::array<int, kTracks>> expected_counts;
    uint32_t expected_origin = 0;      // the "expect" line: index into origins
    int32_t song_ticks = 0;            // 0: no limit on note-off ticks
    std::vector<std::string> origins;  // "name:line" of placements
};

// One piece of a score's text; a score may be split over several, read in order.
struct ScoreSource {
    std::string name;  // shown in messages
    std::string text;
};

// Reads a score. On a mistake returns false with "name:line: message" in error. `layout`,
// when given, gets the score as written: its patterns, placements and blocks.
bool score_read(std::span<const ScoreSource> sources, Score& score, std::string& error,
                ScoreLayout* layout = nullptr);

// Appends the notes of every time through a placement of the pattern, made by `origin`.
void score_place(const ScorePattern& pattern, const ScorePlacement& placement, uint32_t origin,
                 std::vector<ScoreNote>& out);

// The limits of the song format and the score's own expectations ("expect", "song_ticks"):
// every problem, each as "name:line: track T: ..." of the placement that made the note.
std::vector<std::string> score_check(const Score& score);

// The song bytes of a checked score.
std::vector<uint8_t> score_song_bytes(const Score& score);

// Reads and checks a score file and lays it out as song bytes. On failure returns false
// with the first problem ("FILE:LINE: message", or "FILE: ..." when it cannot be read).
bool score_compile_file(const std::string& path, std::vector<uint8_t>& song, std::string& error);
// The same for a score held in memory, named `name` in messages.
bool score_compile_text(const std::string& name, const std::string& text, std::vector<uint8_t>& song,
                        std::string& error);
