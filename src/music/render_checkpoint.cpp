/*
 * Copies the calling thread's synthesizer into a SynthCheckpoint and back. Voice instrument
 * pointers leave as bank slot indices and are pointed back into the restoring synthesizer's bank
 * and params. For each echo line, only the tail blocks its delay can still read are kept, oldest
 * first. They are put back at the same ring positions before echo_block, over a zeroed buffer.
 */
#include "music/render_checkpoint.h"

#include <algorithm>

namespace {

// The blocks of an echo line that a later block can still read: its delay, rounded up,
// and one more.
int tail_blocks(const EchoLine& line) { return line.delay / kBlockFrames + 2; }

}  // namespace

SynthCheckpoint synth_checkpoint(int32_t tick) {
    const SynthState& s = synth_state();
    SynthCheckpoint c;
    c.tick = tick;
    c.voices = s.voices;
    for (int v = 0; v < kVoices; ++v) {
        const SynthVoice& voice = s.voices[v];
        // The pointer difference from the bank's start is the slot; -1 marks a free voice.
        c.slots[v] = voice.instrument ? static_cast<int16_t>(voice.instrument - s.bank.data()) : int16_t{-1};
        // The copy keeps no pointers into this synthesizer; synth_restore sets them again from
        // slots.
        c.voices[v].instrument = nullptr;
        c.voices[v].params = nullptr;
    }
    c.tracks = s.tracks;
    for (int e = 0; e < kEchoLines; ++e) {
        const EchoLine& line = s.echoes[e];
        // Example: a 250-frame delay over 120-frame blocks gives 250 / 120 + 2 = 4 blocks.
        const int blocks = tail_blocks(line);
        c.echo_block[e] = line.block;
        c.echo_tail[e].resize(static_cast<size_t>(blocks) * kBlockFrames);
        for (int b = 0; b < blocks; ++b) {
            // Adding kEchoBlocks before the modulo wraps ring positions behind block 0 to the end
            // of the ring. For example, block 1 with 4 tail blocks starts 3 blocks before the
            // ring's end.
            const int from = (line.block - blocks + b + kEchoBlocks) % kEchoBlocks * kBlockFrames;
            std::copy_n(line.buffer.begin() + from, kBlockFrames, c.echo_tail[e].begin() + b * kBlockFrames);
        }
    }
    c.noise_seed = s.noise_seed;
    return c;
}

void synth_restore(const SynthCheckpoint& c) {
    SynthState& s = synth_state();
    s.voices = c.voices;
    for (int v = 0; v < kVoices; ++v) {
        // A free voice keeps the null pointers copied from the checkpoint.
        if (c.slots[v] < 0) continue;
        s.voices[v].instrument = &s.bank[c.slots[v]];
        s.voices[v].params = &s.params[c.slots[v]];
    }
    s.tracks = c.tracks;
    for (int e = 0; e < kEchoLines; ++e) {
        EchoLine& line = s.echoes[e];
        // Everything outside the tail is silence; the delay cannot reach it before it is written
        // again.
        line.buffer.fill(0.0f);
        line.block = c.echo_block[e];
        const int blocks = static_cast<int>(c.echo_tail[e].size()) / kBlockFrames;
        for (int b = 0; b < blocks; ++b) {
            const int to = (line.block - blocks + b + kEchoBlocks) % kEchoBlocks * kBlockFrames;
            std::copy_n(c.echo_tail[e].begin() + b * kBlockFrames, kBlockFrames, line.buffer.begin() + to);
        }
    }
    s.noise_seed = c.noise_seed;
}
