/*
 * Writes the song's PCM as a 16-bit stereo 44100 Hz WAV file and loads such a file back into the
 * same buffer. The header is built byte by byte in little-endian order, while the samples are
 * copied as they sit in memory, which the static_assert ties to a little-endian machine.
 */
#include "music/music.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/file/atomic_file.h"

static_assert(std::endian::native == std::endian::little, "PCM is read and written as stored");

namespace {

using File = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

void put(uint8_t* at, uint32_t v, int bytes) {
    // Least significant byte first: v = 0x1234 with 2 bytes stores 0x34, then 0x12.
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::array<uint8_t, 44> wav_header(uint32_t data_bytes) {
    std::array<uint8_t, 44> h{};
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size counts everything after this field: 36 header bytes plus the data, so 176400
    // data bytes give 176436.
    put(&h[4], data_bytes + 36, 4);
    std::memcpy(&h[8], "WAVEfmt ", 8);
    put(&h[16], 16, 4);
    put(&h[20], 1, 2);       // PCM
    put(&h[22], 2, 2);       // channels
    put(&h[24], 44100, 4);
    put(&h[28], 176400, 4);  // bytes per second
    put(&h[32], 4, 2);       // block alignment
    put(&h[34], 16, 2);      // bits per sample
    std::memcpy(&h[36], "data", 4);
    put(&h[40], data_bytes, 4);
    return h;
}

bool music_load_wav(const std::string& path, std::string& error) {
    std::vector<int16_t>& pcm = music_pcm();
    std::fill(pcm.begin(), pcm.end(), int16_t{0});
    const auto fail = [&] {
        error = "'" + path + "' cannot be read: " + std::strerror(errno);
        // Zeroing again on failure means a read that stopped partway leaves no partial song
        // behind.
        std::fill(pcm.begin(), pcm.end(), int16_t{0});
        return false;
    };
    File f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) return fail();
    // The header is not examined: a short or foreign file leaves the rest silent.
    if (std::fseek(f.get(), 44, SEEK_SET) != 0) return fail();
    std::fread(pcm.data(), 1, pcm.size() * sizeof(int16_t), f.get());
    if (std::ferror(f.get())) return fail();  // a folder, a device that fails
    return true;
}

bool music_save_wav(const std::string& path, int32_t frames, std::string& error) {
    // Each stereo frame is 4 bytes, so 44100 frames give 176400 data bytes.
    frames = std::clamp(frames, 0, kSongFrames);
    const std::vector<int16_t>& pcm = music_pcm();
    const uint32_t data_bytes = static_cast<uint32_t>(frames) * 4;
    const auto header = wav_header(data_bytes);
    return atomic_file::write(path, [&](std::FILE* f) {
        // Succeeds only when the header and every data byte have been written.
        return std::fwrite(header.data(), 1, header.size(), f) == header.size() &&
               std::fwrite(pcm.data(), 1, data_bytes, f) == data_bytes;
    }, error);
}
