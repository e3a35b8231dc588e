// Song bytes from outside: checking must refuse what does not fit, and whatever it
// accepts must play without any out-of-range access. Each input plays a few ticks only
// (a song's events start on any tick, so the fuzzer reaches them by shortening the
// delays, not by rendering longer), keeping thousands of inputs per second.
#include "export/headless_session.h"
#include "music/sequencer.h"
#include "music/synth.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    headless_session_start();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    const auto song = SongData::parse({data, size}, error);
    if (!song) return 0;
    sequencer_reset(*song);
    synth_init();
    float out[2 * kBlockFrames];
    constexpr int kTicksPerInput = 4;
    for (int block = 0; block < kTicksPerInput * kBlocksPerTick; ++block) {
        if (block % kBlocksPerTick == 0) sequencer_tick();
        synth_render_block(out);
    }
    return 0;
}
