/*
 * Prepares, finishes and mixes one voice's block. voice_plan fills the modulation sources, ages
 * the note, modulates a copy of the parameters, steps the LFOs and envelopes, ramps the gain and
 * plans each unit slot. After the units run, voice_apply_gain and voice_mix scale the buffer and
 * add it to the bus. modulate reads envelope and LFO sources left from the previous block, as they
 * are recomputed after it.
 */
#include "music/synth_voice.h"

#include "music/conversions.h"
#include "music/synth_units.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace L = synth_layout;

namespace {

void set_sources(SynthVoice& v, const SynthTrack& track) {
    v.sources[7] = v.pitch;
    v.sources[8] = v.age;
    // Controllers 0..127 become 0..0.99 as value / 128; sources 15 and 16 are the constants 1 and
    // 0.5.
    for (int c = 0; c < 5; ++c) v.sources[9 + c] = static_cast<float>(track.controllers[c]) / 128.0f;
    v.sources[14] = v.velocity;
    v.sources[15] = 1.0f;
    v.sources[16] = 0.5f;
}

// Adds each modulation slot's source times its amount into the working copy. Slots
// naming a source or destination outside the record add nothing.
void modulate(const SynthVoice& v, InstrumentParams& P) {
    const InstrumentDef& def = *v.instrument;
    const InstrumentParams& base = *v.params;
    for (int s = 0; s < kModSlotCount; ++s) {
        const int at = L::kModSlots + 3 * s;
        const int src = def[at], dst = def[at + 1];
        if (src >= kModSources || dst >= kInstrumentBytes) continue;
        // The amount comes from the unmodulated base, so no slot can change another slot's amount.
        P[dst] += v.sources[src] * base[at + 2];
    }
}

}  // namespace

float envelope_value(const float* f, float t, float r) {
    const double a = f[0], d = f[1], s = f[2], h = f[3], rel = f[4];
    double v;
    // Attack rises as (t/a)^2 and decay falls linearly to s; after that the level halves every h
    // seconds, and the release factor halves every rel seconds. Example: a = 0.1, d = 0.2, s =
    // 0.5, t = 0.2 give u = 0.1 and 1 - 0.5 x 0.1 / 0.2 = 0.75.
    if (t < f[0]) {
        const double x = t / a;
        v = x * x;
    } else {
        const double u = static_cast<double>(t) - a;
        if (u < d) v = 1.0 - (1.0 - s) * u / d;
        else v = s * std::exp2(-(u - d) / h);
    }
    return static_cast<float>(v * std::exp2(-static_cast<double>(r) / rel));
}

float lfo_step(const float* f, float& phase) {
    // One cycle lasts time(rate) seconds: 367.5 blocks per second.
    phase += static_cast<float>(1.0 / (std::exp2((f[1] - 140.0) / 20.0) * 367.5));
    const double x = std::fmod(static_cast<double>(phase) + f[2] / 255.0, 1.0);
    double value = std::sin(2.0 * std::numbers::pi * x) * f[3] / 255.0;
    // At full depth, mode 1 maps the output onto 0..1 and mode 2 onto -1..0; other modes stay
    // bipolar.
    if (f[0] == 1.0f) value = (value + 1.0) / 2.0;
    else if (f[0] == 2.0f) value = (value - 1.0) / 2.0;
    return static_cast<float>(value);
}

bool voice_sounds(SynthVoice& v) {
    // While age is still 0 the voice is kept whatever its level.
    const float threshold = v.released ? 1e-8f : 0.0f;
    if (v.age > 0.0f && v.level <= threshold) {
        v.instrument = nullptr;
        v.level = 0.0f;
        return false;
    }
    return true;
}

uint8_t voice_noise_slots(const InstrumentDef& def) {
    uint8_t slots = 0;
    for (int k = 0; k < kUnitsPerInstrument; ++k) {
        const int at = k * L::kUnitBytes;
        // Bit k marks slot k as drawing noise: noise in slots 0 and 3 gives 0b1001.
        if (unit_kind(def[at + L::kUnitType], def[at + L::kUnitMode]) == UnitKind::kNoise)
            slots |= static_cast<uint8_t>(1u << k);
    }
    return slots;
}

void voice_plan(SynthVoice& v, const SynthTrack& track, VoiceBlock& b) {
    const InstrumentDef& def = *v.instrument;
    InstrumentParams P = *v.params;
    set_sources(v, track);
    v.age += kBlockSeconds;
    if (v.released) v.release_age += kBlockSeconds;
    modulate(v, P);
    v.sources[4] = lfo_step(&P[L::kLfo0], v.lfo_phase[0]);
    v.sources[5] = lfo_step(&P[L::kLfo1], v.lfo_phase[1]);
    // Envelopes read the unmodulated parameters, while the LFOs read the modulated copy P.
    v.sources[1] = envelope_value(&(*v.params)[L::kEnvelope0], v.age, v.release_age);
    v.sources[2] = envelope_value(&(*v.params)[L::kEnvelope1], v.age, v.release_age);
    const float target = conv_gain(P[L::kVolume]) * v.sources[1];
    // The gain ramps linearly from the last level to the target across the block; its last value
    // becomes the next block's starting level.
    const float step = (target - v.level) / 120.0f;
    float g = v.level;
    for (int n = 0; n < kBlockFrames; ++n) b.gain[n] = g += step;
    v.level = g;
    b.pan = P[L::kPan] / 255.0f;
    b.short_send = P[L::kShortSend] / 255.0f;
    b.long_send = P[L::kLongSend] / 255.0f;
    for (int k = 0; k < kUnitsPerInstrument; ++k) {
        const int at = k * L::kUnitBytes;
        b.plans[k] = plan_unit(def[at + L::kUnitType], def[at + L::kUnitMode], &P[at + L::kUnitP0], v.pitch);
    }
    std::fill(b.work, b.work + kBlockFrames, 0.0f);
}

void voice_draw_noise(const VoiceBlock& b, uint8_t noise_slots, VoiceNoise& noise) {
    for (int k = 0; k < kUnitsPerInstrument; ++k) {
        if (!((noise_slots >> k) & 1)) continue;
        // A copy of the reserved seed is advanced, so the block keeps its start point.
        uint32_t seed = b.noise_seed[k];
        draw_noise(seed, noise.draws[k]);
    }
}

void voice_apply_gain(VoiceBlock& b) {
    for (int n = 0; n < kBlockFrames; ++n) b.work[n] *= b.gain[n];
}

void voice_mix(const VoiceBlock& b, MixBus& bus) {
    // Linear pan: pan 0.25 sends 0.75 of the signal left and 0.25 right; whatever the two sends do
    // not take goes dry.
    const float left_share = 1.0f - b.pan;
    const float dry = 1.0f - b.long_send - b.short_send;
    // The bus rows and the voice's signal never overlap: four frames at a time. GCC has to
    // be told; clang checks the overlap at run time.
#if !defined(__clang__)
#pragma GCC ivdep
#endif
    for (int n = 0; n < kBlockFrames; ++n) {
        const float s = b.work[n];
        const float l = s * left_share;
        const float r = s * b.pan;
        bus.left[n] += l * dry;
        bus.right[n] += r * dry;
        bus.send[kLongLeft][n] += l * b.long_send;
        bus.send[kLongRight][n] += r * b.long_send;
        bus.send[kShortLeft][n] += l * b.short_send;
        bus.send[kShortRight][n] += r * b.short_send;
    }
}
