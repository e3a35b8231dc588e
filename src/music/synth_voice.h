// One voice's block: the modulation, LFOs and envelopes first, then its units (run
// slot by slot across all voices), then the mix into the dry output and echo sends.
#pragma once
#include "music/synth.h"
#include "music/synth_units.h"

// What a sounding voice renders this block.
struct VoiceBlock {
    std::array<UnitPlan, kUnitsPerInstrument> plans;
    float target;                               // gain reached at the block's end
    float pan, short_send, long_send;
    float work[kBlockFrames];                   // the mono signal the units build
    uint32_t noise_seed[kUnitsPerInstrument];        // where the noise units' draws start
    float noise[kUnitsPerInstrument][kBlockFrames];  // the noise units' draws
};

// A voice's block starts in two steps. voice_sounds frees the voice instead, returning
// false, when its level has fallen to the threshold after its first block, and reserves
// the noise units' draws in slot order; voices take this step in voice order, as they
// share the noise generator. voice_plan then plans the block and makes the draws, for
// each voice on its own.
bool voice_sounds(SynthVoice& v, VoiceBlock& b, uint32_t& noise_seed);
void voice_plan(SynthVoice& v, const SynthTrack& track, VoiceBlock& b);
// Adds frames [begin, end) of the voice's signal, its gain ramping from its level to the
// target over the block, to the dry left and right signals and to the echo regions
// (EchoIndex order); returns the gain reached at frame end - 1, the voice's next level
// when end is kBlockFrames.
float voice_mix(const SynthVoice& v, const VoiceBlock& b, int begin, int end, float* left, float* right,
                const std::array<float*, kEchoLines>& echo);

// Envelope output for the five fields A, D, S, H, R (seconds and level), note age t and
// release age r.
float envelope_value(const float* fields, float t, float r);
// One LFO step: advances `phase` and returns the output for the working copy's mode,
// rate, phase offset and depth.
float lfo_step(const float* fields, float& phase);
