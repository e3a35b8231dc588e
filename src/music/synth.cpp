#include "music/synth.h"

#include "music/conversions.h"
#include "music/synth_voice.h"
#include "music/wave_tables.h"
#include "music/worker_pair.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <span>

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
    // With two threads: the sounding voices each renders, and the levels the second
    // half of the mix reaches.
    std::array<std::array<int, kVoices>, 2> part;
    std::array<int, 2> part_count;
    std::array<float, kVoices> next_level;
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
    int best = indices[0];
    float best_priority = voice_priority(synth_state().voices[best]);
    for (int i = 1; i < count; ++i) {
        const float p = voice_priority(synth_state().voices[indices[i]]);
        if (p < best_priority) {
            best_priority = p;
            best = indices[i];
        }
    }
    return best;
}

// Removes a voice from whichever track list holds it; the last entry takes its place.
void unlist_voice(int voice) {
    for (SynthTrack& t : synth_state().tracks) {
        for (int i = 0; i < t.voice_count; ++i) {
            if (t.voices[i] != voice) continue;
            t.voices[i] = t.voices[t.voice_count - 1];
            --t.voice_count;
            return;
        }
    }
}

// Runs unit slot k of the listed voices. The recursive kinds run up to kLanes voices
// side by side; the result is the same as one voice at a time.
void run_slot(int k, std::span<const int> voices) {
    constexpr int kKinds = static_cast<int>(UnitKind::kClipper) + 1;
    std::array<std::array<UnitLane, kLanes>, kKinds> pending;
    std::array<int, kKinds> pending_count{};
    for (const int index : voices) {
        VoiceBlock& b = block_scratch().voices[index];
        const UnitPlan& plan = b.plans[k];
        UnitState& state = synth_state().voices[index].units[k];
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

// Plans and runs every unit of the listed voices.
void render_voices(std::span<const int> voices) {
    for (const int index : voices) {
        SynthVoice& v = synth_state().voices[index];
        voice_plan(v, synth_state().tracks[v.track], block_scratch().voices[index]);
    }
    for (int k = 0; k < kUnitsPerInstrument; ++k) run_slot(k, voices);
}

// The dry signal sums in two plain arrays, interleaved at the end.
struct BlockMix {
    alignas(64) float left[kBlockFrames];
    alignas(64) float right[kBlockFrames];
    std::array<float*, kEchoLines> region;
};

// Frames [begin, end) of every sounding voice. Each frame sums the voices in sounding
// order whichever thread adds it, so two threads give one thread's result. The range that
// ends the block leaves the voices' next levels in next_level.
void mix_voices(BlockMix& mix, int begin, int end) {
    for (int i = 0; i < block_scratch().count; ++i) {
        const int index = block_scratch().sounding[i];
        const float level =
            voice_mix(synth_state().voices[index], block_scratch().voices[index], begin, end, mix.left, mix.right, mix.region);
        if (end == kBlockFrames) block_scratch().next_level[index] = level;
    }
}

// Starts the block: the echo regions, and which voices sound (in voice order: the noise).
void begin_block(BlockMix& mix) {
    std::fill(std::begin(mix.left), std::end(mix.left), 0.0f);
    std::fill(std::begin(mix.right), std::end(mix.right), 0.0f);
    for (int e = 0; e < kEchoLines; ++e) mix.region[e] = echo_begin_block(synth_state().echoes[e]);
    block_scratch().count = 0;
    for (int i = 0; i < kVoices; ++i) {
        SynthVoice& v = synth_state().voices[i];
        if (v.instrument && voice_sounds(v, block_scratch().voices[i], synth_state().noise_seed))
            block_scratch().sounding[block_scratch().count++] = i;
    }
}

void end_block(const BlockMix& mix, float* out) {
    for (int i = 0; i < block_scratch().count; ++i) {
        const int index = block_scratch().sounding[i];
        synth_state().voices[index].level = block_scratch().next_level[index];
    }
    for (EchoLine& line : synth_state().echoes) echo_end_block(line);
    for (int n = 0; n < kBlockFrames; ++n) {
        out[2 * n] = mix.left[n] + (mix.region[kLongLeft][n] + mix.region[kShortLeft][n]);
        out[2 * n + 1] = mix.right[n] + (mix.region[kLongRight][n] + mix.region[kShortRight][n]);
    }
}

// Splits the sounding voices between two threads. Voices of one instrument run the same
// unit kinds, which run kLanes at a time: grouped by instrument and cut in the middle,
// each thread fills its lanes as one thread would.
void split_voices() {
    std::array<int, kVoices> order;
    std::copy_n(block_scratch().sounding.begin(), block_scratch().count, order.begin());
    std::stable_sort(order.begin(), order.begin() + block_scratch().count, [](int a, int b) {
        return synth_state().voices[a].instrument < synth_state().voices[b].instrument;
    });
    const int half = (block_scratch().count + 1) / 2;
    block_scratch().part_count = {half, block_scratch().count - half};
    std::copy_n(order.begin(), half, block_scratch().part[0].begin());
    std::copy_n(order.begin() + half, block_scratch().count - half, block_scratch().part[1].begin());
}

// Frames [0, kMixSplit) are mixed by the calling thread, the rest by the helper.
constexpr int kMixSplit = 64;

void render_part(void*, int part) {
    render_voices({block_scratch().part[part].data(), static_cast<size_t>(block_scratch().part_count[part])});
}

void mix_part(void* context, int part) {
    BlockMix& mix = *static_cast<BlockMix*>(context);
    if (part == 0) mix_voices(mix, 0, kMixSplit);
    else mix_voices(mix, kMixSplit, kBlockFrames);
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
    for (int slot = 0; slot < kBankSlots; ++slot) {
        InstrumentDef& def = synth_state().bank[slot];
        const size_t at = static_cast<size_t>(slot) * kInstrumentBytes;
        if (at + kInstrumentBytes <= instruments.size())
            std::memcpy(def.data(), instruments.data() + at, kInstrumentBytes);
        else
            def.fill(0);
    }
}

void synth_init() {
    for (int slot = 0; slot < kBankSlots; ++slot)
        synth_state().params[slot] = instrument_params(synth_state().bank[slot]);
    wave_tables();
    for (int t = 0; t < kTracks; ++t) {
        synth_state().tracks[t] = SynthTrack{};
        synth_state().tracks[t].instrument = static_cast<uint8_t>(t);
    }
    for (SynthVoice& v : synth_state().voices) v = SynthVoice{};
    for (int e = 0; e < kEchoLines; ++e) {
        EchoLine& line = synth_state().echoes[e];
        line.delay = kEchoSettings[e].delay;
        line.feedback = kEchoSettings[e].feedback;
        line.block = 0;
        line.buffer.fill(0.0f);
    }
    synth_state().noise_seed = 1;
}

void synth_note_on(int pitch, int velocity, int track) {
    if (track < 0 || track >= kTracks) return;
    SynthTrack& t = synth_state().tracks[track];
    const InstrumentDef& def = synth_state().bank[t.instrument];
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
    SynthVoice& v = synth_state().voices[chosen];
    v = SynthVoice{};
    v.instrument = &def;
    v.params = &synth_state().params[t.instrument];
    v.track = track;
    v.pitch = static_cast<float>(pitch);
    v.velocity = static_cast<float>(velocity);
}

void synth_note_off(int pitch, int track) {
    for (SynthVoice& v : synth_state().voices) {
        if (v.track == track && v.pitch == static_cast<float>(pitch)) v.released = true;
    }
}

void synth_render_block(float* out, WorkerPair* helper) {
    BlockMix mix;
    begin_block(mix);
    if (!helper) {
        render_voices({block_scratch().sounding.data(), static_cast<size_t>(block_scratch().count)});
        mix_voices(mix, 0, kBlockFrames);
    } else {
        split_voices();
        helper->run(render_part, nullptr);
        helper->run(mix_part, &mix);
    }
    end_block(mix, out);
}
