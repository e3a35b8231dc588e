// Rendering one voice for one block: modulation, LFOs, envelopes, units and the mix into
// the dry output and the echo sends.
#pragma once
#include "music/synth.h"

// Renders a sounding voice, adding its dry signal to `out` (interleaved stereo) and its
// sends to the echo regions (EchoIndex order). Frees the voice instead when its level
// has fallen to the threshold after its first block.
void render_voice(SynthVoice& v, const SynthTrack& track, float* out,
                  const std::array<float*, kEchoLines>& echo, uint32_t& noise_seed);

// Envelope output for the five fields A, D, S, H, R (seconds and level), note age t and
// release age r.
float envelope_value(const float* fields, float t, float r);
// One LFO step: advances `phase` and returns the output for the working copy's mode,
// rate, phase offset and depth.
float lfo_step(const float* fields, float& phase);
