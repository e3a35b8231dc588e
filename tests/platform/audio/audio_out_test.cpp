/*
 * Checks the audio clocks through the played-byte count. The wall-clock fallback must advance in
 * whole 4-byte steps at its byte rate. Whatever output opens, its count must never go backwards
 * while it plays.
 */
#include "platform/audio/audio_out.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <thread>

namespace {

TEST(AudioClock, StandInAdvancesWithTheWallClockInWholeFrames) {
    auto out = audio::open_clock();
    EXPECT_EQ(out->bytes_played(), 0u);
    std::array<std::byte, 16> ring{};
    out->start(ring);
    const uint64_t a = out->bytes_played();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint64_t b = out->bytes_played();
    // The count advances only in whole 4-byte frames.
    EXPECT_EQ(b % 4, 0u);
    // After a 30 ms sleep it must show at least 25 ms of bytes at 176400 per second, leaving 5 ms
    // of slack for timer jitter.
    EXPECT_GE(b - a, 176400u * 25 / 1000);
}

TEST(AudioOut, SomeOutputAlwaysOpensAndItsCountNeverGoesBack) {
    // A real device where one opens, the clock otherwise: music time runs either way.
    auto out = audio::open_output();
    ASSERT_NE(out, nullptr);
    std::array<std::byte, 96000> ring{};
    out->start(ring);
    uint64_t last = out->bytes_played();
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const uint64_t now = out->bytes_played();
        EXPECT_GE(now, last);
        last = now;
    }
}

}  // namespace
