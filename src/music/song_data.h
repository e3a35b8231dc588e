// A song: the instrument table of 16 instruments followed by the stream directory
// (80 entries of event count and byte offset, entry = 16 x kind + track, offsets counted
// from the directory's start) and the stream bytes. Integers are little-endian.
#pragma once
#include "music/synth_defs.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

enum StreamKind { kPitchStream, kDeltaLowStream, kDurationLowStream, kDeltaHighStream,
                  kDurationHighStream, kStreamKinds };

constexpr size_t kSongInstrumentBytes = static_cast<size_t>(kTracks) * kInstrumentBytes;
constexpr size_t kSongDirectoryBytes = static_cast<size_t>(kStreamKinds) * kTracks * 8;
constexpr size_t kSongHeaderBytes = kSongInstrumentBytes + kSongDirectoryBytes;
// Song files larger than this are refused before they are read.
constexpr size_t kSongFileLimit = 64u << 20;

// A checked view of song bytes: every stream lies inside the bytes and every
// modulation slot names a valid source and destination.
class SongData {
public:
    // Checks `bytes`; on failure returns nothing and sets `error` to a clear message.
    static std::optional<SongData> parse(std::span<const uint8_t> bytes, std::string& error);

    std::span<const uint8_t> bytes() const { return bytes_; }
    std::span<const uint8_t> instruments() const { return bytes_.first(kSongInstrumentBytes); }
    // Number of events of a track (the pitch stream's count).
    int32_t events(int track) const { return entry(kPitchStream, track, 0); }
    // Absolute byte index of a stream's first byte.
    size_t stream_start(StreamKind kind, int track) const {
        return kSongInstrumentBytes + static_cast<uint32_t>(entry(kind, track, 4));
    }

private:
    explicit SongData(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    int32_t entry(int kind, int track, int field) const;
    std::span<const uint8_t> bytes_;
};

// Reads a song file whole and checks it. On failure returns false with a clear message.
bool song_load_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error);

// One note of a track: pitch, start tick and duration in ticks.
struct SongNote {
    int pitch;
    int32_t tick;
    int32_t duration;
};

// Lays out a song: instruments for tracks 0..15, each track's notes in start order
// (deltas and durations must fit 16 bits), streams stored kind by kind, tracks in order.
std::vector<uint8_t> song_build(std::span<const InstrumentDef, kTracks> instruments,
                                std::span<const std::vector<SongNote>, kTracks> tracks);
