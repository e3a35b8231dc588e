// The synthesizer's state at a tick of a song render, kept so that a render can start
// again from there: after an edit only the bars from the change on are rendered anew.
// What a checkpoint holds is exactly what the samples after it depend on: the voices
// (with their instruments named by bank slot), the tracks' voice lists, the noise
// generator, and of each echo line the samples its delay still reaches.
#pragma once
#include "music/synth.h"

#include <array>
#include <cstdint>
#include <vector>

// Checkpoints are taken at every bar.
constexpr int32_t kCheckpointTicks = 48;

struct SynthCheckpoint {
    int32_t tick = 0;  // taken before the tick's note events
    std::array<SynthVoice, kVoices> voices{};
    std::array<int16_t, kVoices> slots{};  // the voices' bank slots; -1: free
    std::array<SynthTrack, kTracks> tracks{};
    std::array<int32_t, kEchoLines> echo_block{};
    std::array<std::vector<float>, kEchoLines> echo_tail;  // the blocks before echo_block, oldest first
    uint32_t noise_seed = 0;
};

// The calling thread's synthesizer as it is between blocks.
SynthCheckpoint synth_checkpoint(int32_t tick);
// Puts a checkpoint back into the calling thread's synthesizer, whose bank and parameters
// synth_init has already made for the song.
void synth_restore(const SynthCheckpoint& checkpoint);
