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
    float noise[kUnitsPerInstrument][kBlockFrames];  // the noise units' draws
};

// Starts a voice's block. Frees the voice instead, returning false, when its level has
// fallen to the threshold after its first block. Noise is drawn in slot order.
bool voice_begin(SynthVoice& v, const SynthTrack& track, VoiceBlock& b, uint32_t& noise_seed);
// Adds the voice's signal, ramping its gain to the target, to the dry left and right
// signals and to the echo regions (EchoIndex order).
void voice_mix(SynthVoice& v, const VoiceBlock& b, float* left, float* right,
               const std::array<float*, kEchoLines>& echo);

// Envelope output for the five fields A, D, S, H, R (seconds and level), note age t and
// release age r.
float envelope_value(const float* fields, float t, float r);
// One LFO step: advances `phase` and returns the output for the working copy's mode,
// rate, phase offset and depth.
float lfo_step(const float* fields, float& phase);
