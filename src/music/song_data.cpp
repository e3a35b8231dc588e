#include "music/song_data.h"

#include <cstdio>
#include <cstring>

#include "platform/file/read_file.h"

namespace L = synth_layout;

namespace {

constexpr const char* kKindNames[kStreamKinds] = {"pitch", "delta low", "duration low",
                                                  "delta high", "duration high"};

int32_t read_i32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

void write_i32(std::vector<uint8_t>& out, size_t at, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

std::string check_streams(std::span<const uint8_t> bytes) {
    const uint8_t* dir = bytes.data() + kSongInstrumentBytes;
    const size_t area = bytes.size() - kSongInstrumentBytes;  // directory and streams
    for (int t = 0; t < kTracks; ++t) {
        const int32_t count = read_i32(dir + 8 * t);
        if (count < 0)
            return "track " + std::to_string(t) + ": event count " + std::to_string(count) + " is negative";
        if (count == 0) continue;
        for (int k = 0; k < kStreamKinds; ++k) {
            const int32_t offset = read_i32(dir + 8 * (kTracks * k + t) + 4);
            if (offset < static_cast<int32_t>(kSongDirectoryBytes) ||
                static_cast<uint64_t>(offset) + static_cast<uint64_t>(count) > area)
                return "track " + std::to_string(t) + ", " + kKindNames[k] + " stream: " +
                       std::to_string(count) + " bytes at offset " + std::to_string(offset) +
                       " do not lie between the directory's end (" +
                       std::to_string(kSongDirectoryBytes) + ") and the end of the data (" +
                       std::to_string(area) + ")";
        }
    }
    return {};
}

std::string check_instruments(std::span<const uint8_t> bytes) {
    for (int i = 0; i < kTracks; ++i) {
        const uint8_t* def = bytes.data() + static_cast<size_t>(i) * kInstrumentBytes;
        for (int s = 0; s < kModSlotCount; ++s) {
            const int src = def[L::kModSlots + 3 * s], dst = def[L::kModSlots + 3 * s + 1];
            const std::string where = "instrument " + std::to_string(i) + ", modulation slot " +
                                      std::to_string(s) + ": ";
            if (src >= kModSources)
                return where + "source " + std::to_string(src) + " is not 0..16";
            if (dst >= kInstrumentBytes)
                return where + "destination " + std::to_string(dst) + " is not 0..136";
        }
    }
    return {};
}

}  // namespace

int32_t SongData::entry(int kind, int track, int field) const {
    return read_i32(bytes_.data() + kSongInstrumentBytes + 8 * (kTracks * kind + track) + field);
}

std::optional<SongData> SongData::parse(std::span<const uint8_t> bytes, std::string& error) {
    if (bytes.size() < kSongHeaderBytes) {
        error = "song data is too short: " + std::to_string(bytes.size()) +
                " bytes, the instrument table and stream directory need " +
                std::to_string(kSongHeaderBytes);
        return std::nullopt;
    }
    error = check_instruments(bytes);
    if (error.empty()) error = check_streams(bytes);
    if (!error.empty()) return std::nullopt;
    return SongData(bytes);
}

bool song_load_file(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
    if (!read_file::read_all(path, "song file", kSongFileLimit, bytes, error)) return false;
    std::string why;
    if (!SongData::parse(bytes, why)) {
        error = "song file '" + path + "': " + why;
        return false;
    }
    return true;
}

std::vector<uint8_t> song_build(std::span<const InstrumentDef, kTracks> instruments,
                                std::span<const std::vector<SongNote>, kTracks> tracks) {
    size_t events = 0;
    for (const auto& notes : tracks) events += notes.size();
    std::vector<uint8_t> out(kSongHeaderBytes + kStreamKinds * events, 0);
    for (int t = 0; t < kTracks; ++t)
        std::memcpy(out.data() + t * kInstrumentBytes, instruments[t].data(), kInstrumentBytes);
    size_t at = kSongHeaderBytes;
    for (int k = 0; k < kStreamKinds; ++k) {
        for (int t = 0; t < kTracks; ++t) {
            const size_t entry = kSongInstrumentBytes + 8 * (kTracks * k + t);
            write_i32(out, entry, static_cast<int32_t>(tracks[t].size()));
            write_i32(out, entry + 4, static_cast<int32_t>(at - kSongInstrumentBytes));
            int32_t previous = 0;
            for (const SongNote& n : tracks[t]) {
                const int32_t delta = n.tick - previous;
                previous = n.tick;
                const int32_t values[kStreamKinds] = {n.pitch, delta, n.duration, delta >> 8,
                                                      n.duration >> 8};
                out[at++] = static_cast<uint8_t>(values[k]);
            }
        }
    }
    return out;
}
