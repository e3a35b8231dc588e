#include "music/synth.h"

#include "music/conversions.h"
#include "music/synth_voice.h"
#include "music/wave_tables.h"
#include "platform/thread/worker_pair.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <iterator>
#include <span>

SynthState& synth_state() {
    static SynthState s;
    return s;
}

namespace {

// One bit per voice.
using VoiceMask = uint32_t;

// Calls f with the index of each set bit, lowest first.
template <class F>
void for_each_bit(uint32_t bits, F f) {
    for (; bits != 0; bits &= bits - 1) f(std::countr_zero(bits));
}

// The scratch of one block. With two threads, block j renders into slot j % 2 while the
// mix of block j - 1 still reads the other slot.
struct BlockSlot {
    std::array<VoiceBlock, kVoices> voices;
    MixBus bus;
};
std::array<BlockSlot, 2>& block_slots() {
    static std::array<BlockSlot, 2> s;
    return s;
}

struct EchoSetting {
    int32_t delay;
    float feedback;
};
// Long echo left/right, short echo left/right (EchoIndex order).
constexpr std::array<EchoSetting, kEchoLines> kEchoSettings = {
    {{15300, 0.5f}, {14700, 0.5f}, {5100, 0.75f}, {4900, 0.75f}}};

// Frames [0, kMixSplit) of each block are summed by the calling thread, the rest by the
// helper: whole cache lines of the bus rows apart.
constexpr int kMixSplit = 64;
// So each half of a block's echoes reads only earlier blocks, never the other half.
static_assert(std::ranges::all_of(kEchoSettings, [](EchoSetting e) { return e.delay >= kBlockFrames; }));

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

// Frees the voices that have faded; returns the rest.
VoiceMask sounding_voices(VoiceMask voices) {
    VoiceMask sounding = 0;
    for_each_bit(voices, [&](int i) {
        if (voice_sounds(synth_state().voices[i])) sounding |= VoiceMask{1} << i;
    });
    return sounding;
}

// Gives the sounding voices' noise units their draws, in voice and slot order, and returns
// the generator's state after the block. Only the voices in `mine` note where theirs start.
uint32_t reserve_noise(VoiceMask sounding, VoiceMask mine, const std::array<uint8_t, kVoices>& noise_slots,
                       uint32_t seed, BlockSlot& slot) {
    for_each_bit(sounding, [&](int i) {
        const bool own = (mine >> i) & 1;
        for_each_bit(noise_slots[i], [&](int k) {
            if (own) slot.voices[i].noise_seed[k] = seed;
            seed = noise_skip_block(seed);
        });
    });
    return seed;
}

// Runs unit slot k of the listed voices. The recursive kinds run up to kLanes voices
// side by side; the result is the same as one voice at a time.
void run_slot(int k, std::span<const int> voices, BlockSlot& slot) {
    std::array<std::array<UnitLane, kLanes>, kUnitKinds> pending;
    std::array<int, kUnitKinds> pending_count{};
    for (const int index : voices) {
        VoiceBlock& b = slot.voices[index];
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
    for (int kind = 0; kind < kUnitKinds; ++kind) {
        if (pending_count[kind] == 0) continue;
        run_unit_lanes(static_cast<UnitKind>(kind), pending[kind].data(), pending_count[kind]);
    }
}

// Plans and runs every unit of the voices.
void render_voices(VoiceMask voices, BlockSlot& slot) {
    std::array<int, kVoices> list;
    int count = 0;
    for_each_bit(voices, [&](int i) {
        SynthVoice& v = synth_state().voices[i];
        voice_plan(v, synth_state().tracks[v.track], slot.voices[i]);
        list[count++] = i;
    });
    for (int k = 0; k < kUnitsPerInstrument; ++k) run_slot(k, {list.data(), static_cast<size_t>(count)}, slot);
}

// Frames [begin, end) of the block `ahead` blocks on: the sounding voices summed in voice
// order (whichever thread sums a frame, it adds as one thread would), the echoes, and the
// interleaved output.
void mix_frames(VoiceMask sounding, BlockSlot& slot, int ahead, float* out, int begin, int end) {
    MixBus& bus = slot.bus;
    std::fill(bus.left + begin, bus.left + end, 0.0f);
    std::fill(bus.right + begin, bus.right + end, 0.0f);
    for (auto& send : bus.send) std::fill(send + begin, send + end, 0.0f);
    for_each_bit(sounding, [&](int i) { voice_mix(slot.voices[i], begin, end, bus); });
    std::array<const float*, kEchoLines> echo;
    for (int e = 0; e < kEchoLines; ++e) {
        EchoLine& line = synth_state().echoes[e];
        echo_write(line, ahead, bus.send[e], begin, end);
        echo[e] = echo_region(line, ahead);
    }
    for (int n = begin; n < end; ++n) {
        out[2 * n] = bus.left[n] + (echo[kLongLeft][n] + echo[kShortLeft][n]);
        out[2 * n + 1] = bus.right[n] + (echo[kLongRight][n] + echo[kShortRight][n]);
    }
}

// The voices that may sound in a run of blocks (no note starts during one).
VoiceMask voices_in_use() {
    VoiceMask voices = 0;
    for (int i = 0; i < kVoices; ++i)
        if (synth_state().voices[i].instrument) voices |= VoiceMask{1} << i;
    return voices;
}

void render_alone(float* out, int blocks, const FrameSink* sink) {
    VoiceMask sounding = voices_in_use();
    std::array<uint8_t, kVoices> noise_slots{};
    for_each_bit(sounding, [&](int i) { noise_slots[i] = voice_noise_slots(*synth_state().voices[i].instrument); });
    uint32_t& seed = synth_state().noise_seed;
    BlockSlot& slot = block_slots()[0];
    for (int j = 0; j < blocks; ++j) {
        sounding = sounding_voices(sounding);
        seed = reserve_noise(sounding, sounding, noise_slots, seed, slot);
        render_voices(sounding, slot);
        mix_frames(sounding, slot, j, out + j * 2 * kBlockFrames, 0, kBlockFrames);
        if (sink) sink->take(sink->context, j, 0, kBlockFrames);
    }
}

// Two threads on a run of blocks. Each renders its own voices (they stay on one core for
// the whole run) and sums its half of every block's frames over all voices. Block j's
// step for one thread: free its faded voices and say which sound; wait until the other
// has said so too (it has then rendered block j - 1); reserve the noise draws; render
// block j; sum its frames of block j - 1. A last step sums the last block.
struct TwoThreadRun {
    float* out;
    int blocks;
    const FrameSink* sink;
    std::array<VoiceMask, 2> voices;
    std::array<uint8_t, kVoices> noise_slots;
    uint32_t seed;        // the noise generator's state at the start
    uint32_t seed_after;  // and after the run
    struct alignas(64) Part {
        SyncCount said;                           // blocks whose sounding voices are known
        std::array<VoiceMask, 2> sounding;        // by block parity
    };
    std::array<Part, 2> parts;
};

void run_part(void* context, int part) {
    TwoThreadRun& run = *static_cast<TwoThreadRun*>(context);
    TwoThreadRun::Part& mine = run.parts[part];
    const TwoThreadRun::Part& other = run.parts[1 - part];
    const int begin = part == 0 ? 0 : kMixSplit;
    const int end = part == 0 ? kMixSplit : kBlockFrames;
    VoiceMask voices = run.voices[part];
    std::array<VoiceMask, 2> sounding{};
    uint32_t seed = run.seed;
    for (int j = 0; j <= run.blocks; ++j) {
        const bool render = j < run.blocks;
        if (render) {
            voices = sounding_voices(voices);
            mine.sounding[j % 2] = voices;
        }
        mine.said.raise_to(j + 1);
        other.said.wait_for(j + 1);
        if (render) {
            BlockSlot& slot = block_slots()[j % 2];
            sounding[j % 2] = voices | other.sounding[j % 2];
            seed = reserve_noise(sounding[j % 2], voices, run.noise_slots, seed, slot);
            render_voices(voices, slot);
        }
        if (j == 0) continue;
        mix_frames(sounding[(j - 1) % 2], block_slots()[(j - 1) % 2], j - 1, run.out + (j - 1) * 2 * kBlockFrames,
                   begin, end);
        if (run.sink) run.sink->take(run.sink->context, j - 1, begin, end);
    }
    if (part == 0) run.seed_after = seed;
}

// What a voice costs in a block, in hundredths of a microsecond (measured on the program's
// song): its plan, its units, each run of up to kLanes voices' recursive units and each
// voice in it, and its mix, which each thread does for its share of the frames.
constexpr int kVoiceCost = 45;
constexpr int kUnitCost = 11;
constexpr int kLaneRunCost = 125;
constexpr int kLaneVoiceCost = 8;
constexpr int kMixCost = 26;

// The unit kinds a voice runs, by slot.
using VoiceKinds = std::array<UnitKind, kUnitsPerInstrument>;

VoiceKinds voice_kinds(const InstrumentDef& def) {
    VoiceKinds kinds;
    for (int k = 0; k < kUnitsPerInstrument; ++k) {
        const int at = k * synth_layout::kUnitBytes;
        kinds[k] = unit_kind(def[at + synth_layout::kUnitType], def[at + synth_layout::kUnitMode]);
    }
    return kinds;
}

// The work of one thread's voices: lane runs are counted per unit slot and kind.
struct ShareCost {
    std::array<std::array<int, kUnitKinds>, kUnitsPerInstrument> lanes{};
    int total = 0;

    void add(const VoiceKinds& kinds, int sign) {
        total += sign * kVoiceCost;
        for (int k = 0; k < kUnitsPerInstrument; ++k) {
            if (!unit_runs_in_lanes(kinds[k])) {
                if (kinds[k] != UnitKind::kNone) total += sign * kUnitCost;
                continue;
            }
            int& n = lanes[k][static_cast<int>(kinds[k])];
            total -= lane_cost(n);
            n += sign;
            total += lane_cost(n);
        }
    }
    static int lane_cost(int n) { return (n + kLanes - 1) / kLanes * kLaneRunCost + n * kLaneVoiceCost; }
};

// A split of the voices between the calling thread (0) and the helper (1), with each
// side's work. The calling thread also mixes frames [0, kMixSplit) of every voice.
class Shares {
public:
    Shares(std::span<const VoiceKinds> kinds) : kinds_(kinds) {
        const int mix = static_cast<int>(kinds.size()) * kMixCost;
        mix_ = {mix * kMixSplit / kBlockFrames, mix - mix * kMixSplit / kBlockFrames};
        for (const VoiceKinds& k : kinds) cost_[1].add(k, 1);
        side_.fill(1);
    }
    void move(int voice) {
        cost_[side_[voice]].add(kinds_[voice], -1);
        side_[voice] ^= 1;
        cost_[side_[voice]].add(kinds_[voice], 1);
    }
    // The longer side first, then the total.
    int score() const {
        const int longer = std::max(cost_[0].total + mix_[0], cost_[1].total + mix_[1]);
        return longer * 8 + cost_[0].total + cost_[1].total;
    }
    int side(int voice) const { return side_[voice]; }

private:
    std::span<const VoiceKinds> kinds_;
    std::array<int, 2> mix_;
    std::array<ShareCost, 2> cost_;
    std::array<int, kVoices> side_;
};

// Splits the voices between the two threads so that both have about the same work and
// the lanes stay about as full as on one thread. Voices whose recursive units have the
// same kinds slot by slot share lane runs: each such class goes whole to one side (every
// choice is tried), then single voices move while that shortens the longer side.
Shares best_shares(std::span<const VoiceKinds> kinds) {
    const int count = static_cast<int>(kinds.size());
    std::array<VoiceKinds, kVoices> classes;
    std::array<int, kVoices> class_of;
    int class_count = 0;
    for (int i = 0; i < count; ++i) {
        VoiceKinds lanes = kinds[i];
        for (UnitKind& kind : lanes)
            if (!unit_runs_in_lanes(kind)) kind = UnitKind::kNone;
        const auto found = std::find(classes.begin(), classes.begin() + class_count, lanes);
        class_of[i] = static_cast<int>(found - classes.begin());
        if (class_of[i] == class_count) classes[class_count++] = lanes;
    }
    // More classes than this rarely sound together; the rest move as single voices.
    constexpr int kMaxClasses = 8;
    Shares shares(kinds), best = shares;
    for (uint32_t gray = 1; gray < (1u << std::min(class_count, kMaxClasses)); ++gray) {
        const int flipped = std::countr_zero(gray);
        for (int i = 0; i < count; ++i)
            if (class_of[i] == flipped) shares.move(i);
        if (shares.score() < best.score()) best = shares;
    }
    for (bool moved = true; moved;) {
        moved = false;
        for (int i = 0; i < count; ++i) {
            const int before = best.score();
            best.move(i);
            if (best.score() < before) moved = true;
            else best.move(i);
        }
    }
    return best;
}

// The split for the voices in use, kept while the same instruments sound on the same voices.
struct ShareChoice {
    std::array<const InstrumentDef*, kVoices> instruments{};
    std::array<VoiceMask, 2> shares{};
};
ShareChoice& share_choice() {
    static ShareChoice s;
    return s;
}

std::array<VoiceMask, 2> share_voices(VoiceMask voices) {
    ShareChoice& choice = share_choice();
    std::array<const InstrumentDef*, kVoices> instruments;
    for (int i = 0; i < kVoices; ++i) instruments[i] = synth_state().voices[i].instrument;
    if (instruments == choice.instruments) return choice.shares;
    std::array<int, kVoices> order;
    std::array<VoiceKinds, kVoices> kinds;
    int count = 0;
    for_each_bit(voices, [&](int i) {
        kinds[count] = voice_kinds(*instruments[i]);
        order[count++] = i;
    });
    const Shares best = best_shares({kinds.data(), static_cast<size_t>(count)});
    choice.instruments = instruments;
    choice.shares = {};
    for (int i = 0; i < count; ++i) choice.shares[best.side(i)] |= VoiceMask{1} << order[i];
    return choice.shares;
}

void render_two(float* out, int blocks, WorkerPair& helper, const FrameSink* sink) {
    TwoThreadRun run;
    run.out = out;
    run.blocks = blocks;
    run.sink = sink;
    const VoiceMask voices = voices_in_use();
    run.voices = share_voices(voices);
    run.noise_slots = {};
    for_each_bit(voices, [&](int i) { run.noise_slots[i] = voice_noise_slots(*synth_state().voices[i].instrument); });
    run.seed = synth_state().noise_seed;
    helper.run(run_part, &run);
    synth_state().noise_seed = run.seed_after;
}

}  // namespace

float* echo_region(EchoLine& line, int ahead) {
    return line.buffer.data() + (line.block + ahead) % kEchoBlocks * kBlockFrames;
}

void echo_write(EchoLine& line, int ahead, const float* send, int begin, int end) {
    // Reading forward: a delay shorter than a block reads samples this pass has updated.
    const int w0 = (line.block + ahead) % kEchoBlocks * kBlockFrames;
    int from = ((w0 + begin - line.delay) % kEchoLength + kEchoLength) % kEchoLength;
    std::copy(send + begin, send + end, line.buffer.begin() + w0 + begin);
    for (int n = begin; n < end; ++n) {
        line.buffer[w0 + n] += line.feedback * line.buffer[from];
        if (++from == kEchoLength) from = 0;
    }
}

void echo_advance(EchoLine& line, int blocks) {
    line.block = (line.block + blocks) % kEchoBlocks;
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
    share_choice() = ShareChoice{};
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

void synth_render_blocks(float* out, int blocks, WorkerPair* helper, const FrameSink* sink) {
    if (blocks <= 0) return;
    if (helper) render_two(out, blocks, *helper, sink);
    else render_alone(out, blocks, sink);
    for (EchoLine& line : synth_state().echoes) echo_advance(line, blocks);
}
