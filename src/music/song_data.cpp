/*
 * Lays out and validates song bytes. The layout is an instrument table with one definition per
 * track, then a directory with an 8-byte entry per stream kind and track (event count, then offset
 * from the directory's start), then one byte per event in each stream. song_build writes this
 * layout from notes. SongData::parse checks the size, every modulation slot and every non-empty
 * stream's bounds before wrapping the bytes, and song_load_file runs the same checks on a file.
 */
#include "music/song_data.h"

#include <cstdio>
#include <cstring>

#include "platform/base/data_fault.h"
#include "platform/file/read_file.h"

namespace L = synth_layout;

namespace {

constexpr const char* kSongData = "the song data is damaged";
constexpr const char* kKindNames[kStreamKinds] = {"pitch", "delta low", "duration low",
                                                  "delta high", "duration high"};

// Little-endian: p[0] is the lowest byte.
int32_t read_i32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void write_i32(std::vector<uint8_t>& out, size_t at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

bool check_streams(std::span<const uint8_t> bytes, std::string& error) {
    const uint8_t* dir = bytes.data() + kSongInstrumentBytes;
    // Called only after parse has checked that the size is at least kSongHeaderBytes.
    const size_t area = bytes.size() - kSongInstrumentBytes;  // directory and streams
    for (int t = 0; t < kTracks; ++t) {
        // The count is read from the pitch-stream entry (kind 0) only, and every stream of the
        // track is checked as holding that many bytes.
        const int32_t count = read_i32(dir + 8 * t);
        if (count < 0) return data_fault(error, kSongData, "track %d: event count %d is negative", t, count);
        if (count == 0) continue;
        for (int k = 0; k < kStreamKinds; ++k) {
            const int32_t offset = read_i32(dir + 8 * (kTracks * k + t) + 4);
            // The offset must be past the directory, and offset plus count must not exceed the
            // area. The sum is taken in 64 bits. For example, with an area of 1000, offset 990 and
            // count 20 give 1010, which is rejected.
            if (offset < static_cast<int32_t>(kSongDirectoryBytes) ||
                static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > area)
                return data_fault(error, kSongData,
                                  "track %d, %s stream: %d bytes at offset %d do not lie between the directory's "
                                  "end (%zu) and the end of the data (%zu)",
                                  t, kKindNames[k], count, offset, kSongDirectoryBytes, area);
        }
    }
    return true;
}

bool check_instruments(std::span<const uint8_t> bytes, std::string& error) {
    for (int i = 0; i < kTracks; ++i) {
        const uint8_t* def = bytes.data() + static_cast<size_t>(i) * kInstrumentBytes;
        for (int s = 0; s < kModSlotCount; ++s) {
            // Each slot is 3 bytes; only the first two, the source and the destination, are
            // checked.
            const int src = def[L::kModSlots + 3 * s], dst = def[L::kModSlots + 3 * s + 1];
            if (src >= kModSources)
                return data_fault(error, kSongData, "instrument %d, modulation slot %d: source %d is not 0..16", i, s,
                                  src);
            if (dst >= kInstrumentBytes)
                return data_fault(error, kSongData, "instrument %d, modulation slot %d: destination %d is not 0..136",
                                  i, s, dst);
        }
    }
    return true;
}

}  // namespace

int32_t SongData::entry(int kind, int track, int field) const {
    // A field of 0 reads the event count; a field of 4 reads the stream offset.
    return read_i32(bytes_.data() + kSongInstrumentBytes + 8 * (kTracks * kind + track) + field);
}

std::optional<SongData> SongData::parse(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() < kSongHeaderBytes) {
        data_fault(error, kSongData, "song data is too short: %zu bytes, the instrument table and stream directory need %zu",
                   bytes.size(), kSongHeaderBytes);
        return std::nullopt;
    }
    // Instruments are checked first; error holds the message from the first failure.
    if (!check_instruments(bytes, error) || !check_streams(bytes, error)) return std::nullopt;
    return SongData(bytes);
}

bool song_load_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    if (!read_file::read_all(path, "song file", kSongFileLimit, bytes, error)) return false;
    std::string why;
    if (!SongData::parse(bytes, why)) {
        // The parse message is prefixed with the file path.
        error = "song file '" + path + "': " + why;
        return false;
    }
    return true;
}

std::vector<uint8_t> song_build(std::span<const InstrumentDef, kTracks> instruments,
                                std::span<const std::vector<SongNote>, kTracks> tracks) {
    size_t events = 0;
    for (const auto& notes : tracks) events += notes.size();
    // Zero-filled, with one byte per event in each of the kStreamKinds streams.
    std::vector<uint8_t> out(kSongHeaderBytes + kStreamKinds * events, 0);
    for (int t = 0; t < kTracks; ++t)
        std::memcpy(out.data() + t * kInstrumentBytes, instruments[t].data(), kInstrumentBytes);
    size_t at = kSongHeaderBytes;
    // The kind loop is outermost, so every track's pitch stream comes first, then every delta-low
    // stream, and so on. Each kind's entry repeats the track's count.
    for (int k = 0; k < kStreamKinds; ++k) {
        for (int t = 0; t < kTracks; ++t) {
            const size_t entry = kSongInstrumentBytes + 8 * (kTracks * k + t);
            write_i32(out, entry, static_cast<int32_t>(tracks[t].size()));
            // Offsets are relative to the directory's start, matching what check_streams expects.
            write_i32(out, entry + 4, static_cast<int32_t>(at - kSongInstrumentBytes));
            int32_t previous = 0;
            for (const SongNote& n : tracks[t]) {
                const int32_t delta = n.tick - previous;
                previous = n.tick;
                // The cast to a byte keeps the low 8 bits, and the high streams shift by 8 first,
                // so only 16 bits survive. For example, a delta of 300 is stored as low 44 and
                // high 1.
                const int32_t values[kStreamKinds] = {n.pitch, delta, n.duration, delta >> 8,
                                                      n.duration >> 8};
                out[at++] = static_cast<uint8_t>(values[k]);
            }
        }
    }
    return out;
}
