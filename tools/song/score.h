// songgen's model of a song score: instruments as raw definition bytes, and the notes of
// every track after patterns, progressions and placements have been expanded.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace songgen {

constexpr int kTracks = 16;
constexpr int kInstrumentBytes = 137;
constexpr int kTicksPerBar = 48;

using InstrumentBytes = std::array<uint8_t, kInstrumentBytes>;

struct Note {
    int tick = 0;      // absolute start tick
    int pitch = 0;     // note number, 57 = 440 Hz
    int duration = 0;  // ticks from the start to the note-off
};

struct Score {
    std::array<InstrumentBytes, kTracks> instruments{};
    std::array<bool, kTracks> defined{};
    std::array<std::vector<Note>, kTracks> tracks;  // sorted by tick, stable
    std::optional<std::array<int, kTracks>> expected_counts;
    int song_ticks = 0;  // 0: no limit on note-off ticks
};

// Reads the score files (one score, split over files read in order). On a fault prints
// "file:line: message" to stderr and returns false.
bool read_score(const std::vector<std::string>& paths, Score& score);

// Checks the limits of the byte format and the score's own expectations. Prints every
// problem and returns false when there is one.
bool check_score(const Score& score);

// The SongData block: instrument table, stream directory, streams kind by kind.
std::vector<uint8_t> encode_song(const Score& score);

// C++ source defining embedded_song() over the given bytes.
std::string song_source(const std::vector<uint8_t>& bytes);

// Counts, pitch range, last note and the peak of simultaneously pending note-offs.
void print_report(const Score& score);

}  // namespace songgen
