#include "music/synth.h"

#include "music/conversions.h"
#include "music/synth_voice.h"
#include "music/wave_tables.h"

#include <algorithm>
#include <cstring>

SynthState& synth_state() {
    static SynthState s;
    return s;
}

namespace {

// Per-block scratch of the sounding voices.
struct BlockScratch {
    std::array<VoiceBlock, kVoices> voices;
    std::array<int, kVoices> sounding;
    int count;
};
BlockScratch& block_scratch() {
    static BlockScratch s;
    return s;
}

struct EchoSetting {
    int32_t delay;
    float feedback;
};
// Long echo left/right, short echo left/right (EchoIndex order).
constexpr std::array<EchoSetting, kEchoLines> kEchoSettings = {
    {{15300, 0.5f}, {14700, 0.5f}, {5100, 0.75f}, {4900, 0.75f}}};

// The envelopes' times (all fields but the sustain levels 70 and 75).
constexpr int kTimeFields[] = {68, 69, 71, 72, 73, 74, 76, 77};

// Lowest priority first: sounding voices by output level, free voices far below; older
// voices rank lower. The first of equal candidates wins.
float voice_priority(const SynthVoice& v) {
    const float base = v.instrument ? v.level : -1e9f;
    return base - 0.5f * v.age;
}

template <class Indices>
int lowest_priority(const Indices& indices, int count) {
    SynthState& synth = synth_state();
    int best = indices[0];
    float best_priority = voice_priority(synth.voices[best]);
    for (int i = 1; i < count; ++i) {
        const float p = voice_priority(synth.voices[indices[i]]);
        if (p < best_priority) {
            best_priority = p;
            best = indices[i];
        }
    }
    return best;
}

// Removes a voice from whichever track list holds it; the last entry takes its place.
void unlist_voice(int voice) {
    SynthState& synth = synth_state();
    for (SynthTrack& t : synth.tracks) {
        for (int i = 0; i < t.voice_count; ++i) {
            if (t.voices[i] != voice) continue;
            t.voices[i] = t.voices[t.voice_count - 1];
            --t.voice_count;
            return;
        }
    }
}

// Runs unit slot k of every sounding voice. The recursive kinds run up to kLanes voices
// side by side; the result is the same as one voice at a time.
void run_slot(int k) {
    constexpr int kKinds = static_cast<int>(UnitKind::kClipper) + 1;
    std::array<std::array<UnitLane, kLanes>, kKinds> pending;
    std::array<int, kKinds> pending_count{};
    BlockScratch& scratch = block_scratch();
    SynthState& synth = synth_state();
    for (int i = 0; i < scratch.count; ++i) {
        const int index = scratch.sounding[i];
        VoiceBlock& b = scratch.voices[index];
        const UnitPlan& plan = b.plans[k];
        UnitState& state = synth.voices[index].units[k];
        if (!unit_runs_in_lanes(plan.kind)) {
            run_unit(plan, state, b.work, b.noise[k]);
            continue;
        }
        const int kind = static_cast<int>(plan.kind);
        pending[kind][pending_count[kind]++] = {&plan, &state, b.work, b.noise[k]};
        if (pending_count[kind] == kLanes) {
            run_unit_lanes(plan.kind, pending[kind].data(), kLanes);
            pending_count[kind] = 0;
        }
    }
    for (int kind = 0; kind < kKinds; ++kind) {
        if (pending_count[kind] == 0) continue;
        run_unit_lanes(static_cast<UnitKind>(kind), pending[kind].data(), pending_count[kind]);
    }
}

}  // namespace

float* echo_begin_block(EchoLine& line) {
    float* region = line.buffer.data() + line.block * kBlockFrames;
    std::fill(region, region + kBlockFrames, 0.0f);
    return region;
}

void echo_end_block(EchoLine& line) {
    // Reading forward: a delay shorter than a block reads samples this pass has updated.
    const int w0 = line.block * kBlockFrames;
    for (int n = 0; n < kBlockFrames; ++n) {
        const int from = ((w0 + n - line.delay) % kEchoLength + kEchoLength) % kEchoLength;
        line.buffer[w0 + n] += line.feedback * line.buffer[from];
    }
    line.block = (line.block + 1) % kEchoBlocks;
}

void SynthState::reset() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

InstrumentParams instrument_params(const InstrumentDef& def) {
    InstrumentParams p;
    for (int i = 0; i < kInstrumentBytes; ++i) p[i] = def[i];
    for (int i : kTimeFields) p[i] = conv_time(def[i]);
    p[70] = conv_level(def[70]);
    p[75] = conv_level(def[75]);
    for (int s = 0; s < kModSlotCount; ++s) {
        const int i = synth_layout::kModSlots + 3 * s + 2;
        p[i] = conv_amount(def[i]);
    }
    return p;
}

void synth_set_bank(std::span<const uint8_t> instruments) {
    SynthState& synth = synth_state();
    for (int slot = 0; slot < kBankSlots; ++slot) {
        InstrumentDef& def = synth.bank[slot];
        const size_t at = static_cast<size_t>(slot) * kInstrumentBytes;
        if (at + kInstrumentBytes <= instruments.size())
            std::memcpy(def.data(), instruments.data() + at, kInstrumentBytes);
        else
            def.fill(0);
    }
}

void synth_init() {
    SynthState& synth = synth_state();
    for (int slot = 0; slot < kBankSlots; ++slot)
        synth.params[slot] = instrument_params(synth.bank[slot]);
    wave_tables();
    for (int t = 0; t < kTracks; ++t) {
        synth.tracks[t] = SynthTrack{};
        synth.tracks[t].instrument = static_cast<uint8_t>(t);
    }
    for (SynthVoice& v : synth.voices) v = SynthVoice{};
    for (int e = 0; e < kEchoLines; ++e) {
        EchoLine& line = synth.echoes[e];
        line.delay = kEchoSettings[e].delay;
        line.feedback = kEchoSettings[e].feedback;
        line.block = 0;
        line.buffer.fill(0.0f);
    }
    synth.noise_seed = 1;
}

void synth_note_on(int pitch, int velocity, int track) {
    SynthState& synth = synth_state();
    if (track < 0 || track >= kTracks) return;
    SynthTrack& t = synth.tracks[track];
    const InstrumentDef& def = synth.bank[t.instrument];
    const int limit = std::clamp<int>(def[synth_layout::kPolyphony], 1, kMaxVoicesPerTrack);
    int chosen;
    if (t.voice_count < limit) {
        static constexpr auto kAll = [] {
            std::array<int8_t, kVoices> all{};
            for (int i = 0; i < kVoices; ++i) all[i] = static_cast<int8_t>(i);
            return all;
        }();
        chosen = lowest_priority(kAll, kVoices);
        unlist_voice(chosen);
        t.voices[t.voice_count++] = static_cast<int8_t>(chosen);
    } else {
        chosen = lowest_priority(t.voices, t.voice_count);
    }
    SynthVoice& v = synth.voices[chosen];
    v = SynthVoice{};
    v.instrument = &def;
    v.params = &synth.params[t.instrument];
    v.track = track;
    v.pitch = static_cast<float>(pitch);
    v.velocity = static_cast<float>(velocity);
}

void synth_note_off(int pitch, int track) {
    SynthState& synth = synth_state();
    for (SynthVoice& v : synth.voices) {
        if (v.track == track && v.pitch == static_cast<float>(pitch)) v.released = true;
    }
}

void synth_render_block(float* out) {
    // The dry signal sums in two plain arrays, interleaved at the end.
    float left[kBlockFrames] = {}, right[kBlockFrames] = {};
    std::array<float*, kEchoLines> region;
    BlockScratch& scratch = block_scratch();
    SynthState& synth = synth_state();
    for (int e = 0; e < kEchoLines; ++e) region[e] = echo_begin_block(synth.echoes[e]);
    scratch.count = 0;
    for (int i = 0; i < kVoices; ++i) {
        SynthVoice& v = synth.voices[i];
        if (v.instrument && voice_begin(v, synth.tracks[v.track], scratch.voices[i], synth.noise_seed))
            scratch.sounding[scratch.count++] = i;
    }
    for (int k = 0; k < kUnitsPerInstrument; ++k) run_slot(k);
    for (int i = 0; i < scratch.count; ++i) {
        const int index = scratch.sounding[i];
        voice_mix(synth.voices[index], scratch.voices[index], left, right, region);
    }
    for (EchoLine& line : synth.echoes) echo_end_block(line);
    for (int n = 0; n < kBlockFrames; ++n) {
        out[2 * n] = left[n] + (region[kLongLeft][n] + region[kShortLeft][n]);
        out[2 * n + 1] = right[n] + (region[kLongRight][n] + region[kShortRight][n]);
    }
}
