// One voice's block: the modulation, LFOs and envelopes first, then its units (run
// slot by slot across all voices), then the mix into the dry output and echo sends.
#pragma once
#include "music/synth.h"
#include "music/synth_units.h"

// What a sounding voice renders in a block. On whole cache lines: with two threads,
// neighbouring voices may belong to different threads.
struct alignas(64) VoiceBlock {
    std::array<UnitPlan, kUnitsPerInstrument> plans;
    float pan, short_send, long_send;
    uint32_t noise_seed[kUnitsPerInstrument];  // where the noise units' draws start
    alignas(64) float gain[kBlockFrames];      // output gain, ramping to the block's target
    alignas(64) float work[kBlockFrames];      // the mono signal the units build, then times the gain
};

// A voice's noise units' draws for the block it renders.
struct alignas(64) VoiceNoise {
    float draws[kUnitsPerInstrument][kBlockFrames];
};

// The dry signal and the echo sends (EchoIndex order) of one block, summed over the voices.
constexpr int kBusStride = 128;  // rows on whole cache lines
struct alignas(64) MixBus {
    float left[kBusStride];
    float right[kBusStride];
    float send[kEchoLines][kBusStride];
};

// A voice's block starts in three steps. voice_sounds frees the voice instead, returning
// false, when its level has fallen to the threshold after its first block. voice_plan
// plans the block and moves the voice's level to the block's end, for each voice on its
// own. The sounding voices reserve their noise units' draws in voice and slot order, as
// they share the noise generator (voice_noise_slots names the slots that draw), and
// voice_draw_noise makes them.
bool voice_sounds(SynthVoice& v);
uint8_t voice_noise_slots(const InstrumentDef& def);
void voice_plan(SynthVoice& v, const SynthTrack& track, VoiceBlock& b);
void voice_draw_noise(const VoiceBlock& b, uint8_t noise_slots, VoiceNoise& noise);
// Once the units have run: multiplies the signal by the gain (on the voice's own thread,
// so that the mix reads one row per voice).
void voice_apply_gain(VoiceBlock& b);
// Adds the voice's signal to the dry left and right rows and to the echo sends.
void voice_mix(const VoiceBlock& b, MixBus& bus);

// Envelope output for the five fields A, D, S, H, R (seconds and level), note age t and
// release age r.
float envelope_value(const float* fields, float t, float r);
// One LFO step: advances `phase` and returns the output for the working copy's mode,
// rate, phase offset and depth.
float lfo_step(const float* fields, float& phase);
