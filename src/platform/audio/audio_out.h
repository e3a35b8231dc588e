// Audio output: 44100 Hz stereo 16-bit, one ring buffer played in an endless loop, and
// the number of bytes played since playback began.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace audio {

constexpr int kRate = 44100;
constexpr int kBytesPerSecond = kRate * 4;

class AudioOut {
public:
    virtual ~AudioOut() = default;
    // Starts looping `ring`, which must stay alive and in place while the output lives.
    // The owner rewrites only the parts the play position has already passed.
    virtual void start(std::span<const std::byte> ring) = 0;
    // Bytes played since start, monotonic; 0 before start.
    virtual uint64_t bytes_played() const = 0;
};

// The SDL2 device, or null when none opens.
std::unique_ptr<AudioOut> open_sdl();
// An output that plays nothing but advances its count with the wall clock.
std::unique_ptr<AudioOut> open_clock();
// The SDL2 device where one opens, the clock-driven output otherwise.
std::unique_ptr<AudioOut> open_output();

}  // namespace audio
