// The stand-in output for machines without sound: time runs, nothing is heard.
#include "platform/audio/audio_out.h"

#include <chrono>

namespace audio {

namespace {

class ClockOut final : public AudioOut {
public:
    void start(std::span<const std::byte>) override {
        start_ = std::chrono::steady_clock::now();
        started_ = true;
    }
    uint64_t bytes_played() const override {
        if (!started_) return 0;
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
        // Whole frames only, as a device reports them.
        return static_cast<uint64_t>(us) * kRate / 1000000 * 4;
    }

private:
    std::chrono::steady_clock::time_point start_;
    bool started_ = false;
};

}  // namespace

std::unique_ptr<AudioOut> open_clock() { return std::make_unique<ClockOut>(); }

}  // namespace audio
