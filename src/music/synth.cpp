#include "music/synth.h"

#include "music/conversions.h"
#include "music/synth_voice.h"
#include "music/wave_tables.h"
#include "platform/thread/worker_pair.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstring>
#include <span>

namespace {

SynthInstance& process_synth() {
    static SynthInstance s;
    return s;
}

thread_local SynthInstance* current_synth = nullptr;

SynthInstance& synth_current() { return current_synth ? *current_synth : process_synth(); }

}  // namespace

SynthState& synth_state() { return synth_current().state(); }

SynthScope::SynthScope(SynthInstance& synth) : previous_(current_synth) { current_synth = &synth; }

SynthScope::~SynthScope() { current_synth = previous_; }

namespace {

// One bit per voice.
using VoiceMask = uint32_t;

// Calls f with the index of each set bit, lowest first.
template <class F>
void for_each_bit(uint32_t bits, F f) {
    for (; bits != 0; bits &= bits - 1) f(std::countr_zero(bits));
}

// Two threads take up to this many blocks at a time (one thread takes one).
constexpr int kRunBlocks = 16;

// The voices' plans and signals of one block; a run's blocks each have their own.
using BlockVoices = std::array<VoiceBlock, kVoices>;
// The calling thread's synthesizer's scratch space (SynthWork, below).
std::array<BlockVoices, kRunBlocks>& block_slots();
std::array<VoiceNoise, kVoices>& voice_noise();
// One for each thread.
std::array<MixBus, 2>& mix_buses();

struct EchoSetting {
    int32_t delay;
    float feedback;
};
// Long echo left/right, short echo left/right (EchoIndex order).
constexpr std::array<EchoSetting, kEchoLines> kEchoSettings = {
    {{15300, 0.5f}, {14700, 0.5f}, {5100, 0.75f}, {4900, 0.75f}}};

// So that the blocks of a run, mixed in any order, read only echoes of earlier runs.
static_assert(std::ranges::all_of(kEchoSettings,
                                  [](EchoSetting e) { return e.delay >= kRunBlocks * kBlockFrames; }));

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

// Frees the voices that have faded and plans the rest; returns those.
VoiceMask plan_voices(VoiceMask voices, BlockVoices& slot) {
    VoiceMask sounding = 0;
    for_each_bit(voices, [&](int i) {
        SynthVoice& v = synth_state().voices[i];
        if (!voice_sounds(v)) return;
        voice_plan(v, synth_state().tracks[v.track], slot[i]);
        sounding |= VoiceMask{1} << i;
    });
    return sounding;
}

using NoiseSlots = std::array<uint8_t, kVoices>;

NoiseSlots noise_slots_of(VoiceMask voices) {
    NoiseSlots slots{};
    for_each_bit(voices, [&](int i) { slots[i] = voice_noise_slots(*synth_state().voices[i].instrument); });
    return slots;
}

// Gives the sounding voices' noise units their draws, in voice and slot order, and returns
// the generator's state after the block. Only the voices in `mine` note where theirs start.
uint32_t reserve_noise(VoiceMask sounding, VoiceMask mine, const NoiseSlots& noise_slots, uint32_t seed,
                       BlockVoices& slot) {
    for_each_bit(sounding, [&](int i) {
        const bool own = (mine >> i) & 1;
        for_each_bit(noise_slots[i], [&](int k) {
            if (own) slot[i].noise_seed[k] = seed;
            seed = noise_skip_block(seed);
        });
    });
    return seed;
}

// Runs unit slot k of the listed voices. The recursive kinds run up to kLanes voices
// side by side; the result is the same as one voice at a time.
void run_slot(int k, std::span<const int> voices, BlockVoices& slot) {
    std::array<std::array<UnitLane, kLanes>, kUnitKinds> pending;
    std::array<int, kUnitKinds> pending_count{};
    for (const int index : voices) {
        VoiceBlock& b = slot[index];
        const UnitPlan& plan = b.plans[k];
        UnitState& state = synth_state().voices[index].units[k];
        const float* noise = voice_noise()[index].draws[k];
        if (!unit_runs_in_lanes(plan.kind)) {
            run_unit(plan, state, b.work, noise);
            continue;
        }
        const int kind = static_cast<int>(plan.kind);
        pending[kind][pending_count[kind]++] = {&plan, &state, b.work, noise};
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

// Draws the planned voices' noise, runs their units and applies their gain.
void render_voices(VoiceMask voices, BlockVoices& slot, const NoiseSlots& noise_slots) {
    std::array<int, kVoices> list;
    int count = 0;
    for_each_bit(voices, [&](int i) {
        if (noise_slots[i]) voice_draw_noise(slot[i], noise_slots[i], voice_noise()[i]);
        list[count++] = i;
    });
    for (int k = 0; k < kUnitsPerInstrument; ++k) run_slot(k, {list.data(), static_cast<size_t>(count)}, slot);
    for (int i = 0; i < count; ++i) voice_apply_gain(slot[list[i]]);
}

// The block `ahead` blocks on: the sounding voices summed in voice order, the echoes, and
// the interleaved output.
void mix_block(VoiceMask sounding, const BlockVoices& slot, MixBus& bus, int ahead, float* out) {
    std::fill(bus.left, bus.left + kBlockFrames, 0.0f);
    std::fill(bus.right, bus.right + kBlockFrames, 0.0f);
    for (auto& send : bus.send) std::fill(send, send + kBlockFrames, 0.0f);
    for_each_bit(sounding, [&](int i) { voice_mix(slot[i], bus); });
    std::array<const float*, kEchoLines> echo;
    for (int e = 0; e < kEchoLines; ++e) {
        EchoLine& line = synth_state().echoes[e];
        echo_write(line, ahead, bus.send[e]);
        echo[e] = echo_region(line, ahead);
    }
    for (int n = 0; n < kBlockFrames; ++n) {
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
    const NoiseSlots noise_slots = noise_slots_of(sounding);
    uint32_t& seed = synth_state().noise_seed;
    BlockVoices& slot = block_slots()[0];
    for (int j = 0; j < blocks; ++j) {
        sounding = plan_voices(sounding, slot);
        seed = reserve_noise(sounding, sounding, noise_slots, seed, slot);
        render_voices(sounding, slot, noise_slots);
        mix_block(sounding, slot, mix_buses()[0], j, out + j * 2 * kBlockFrames);
        if (sink) sink->take(sink->context, j);
    }
}

// Two threads on a run of blocks, each with its own voices (they stay on one core for the
// run). Each plans its voices' blocks, saying block by block which sound. Then each renders
// its voices block by block, saying how far it got: once the other has said which of its
// voices sound in a block, it reserves that block's noise draws (walking all voices, noting
// its own). Then both mix whole blocks, each taking the next block not yet taken once the
// other has rendered it: a thread that rendered less mixes more.
struct TwoThreadRun {
    SynthInstance* synth;
    float* out;
    int first;   // the run's first block in `out`
    int blocks;
    const FrameSink* sink;
    std::array<VoiceMask, 2> voices;
    NoiseSlots noise_slots;
    uint32_t seed;        // the noise generator's state at the start
    uint32_t seed_after;  // and after the run
    std::array<std::chrono::steady_clock::time_point, 2> rendered_at;
    alignas(64) std::atomic<int> next_mix{0};
    struct alignas(64) Part {
        SyncCount planned;  // blocks
        SyncCount rendered;
        std::array<VoiceMask, kRunBlocks> sounding;  // by block
    };
    std::array<Part, 2> parts;
};

void run_part(void* context, int part) {
    TwoThreadRun& run = *static_cast<TwoThreadRun*>(context);
    const SynthScope scope(*run.synth);  // the helper thread runs the caller's synthesizer
    TwoThreadRun::Part& mine = run.parts[part];
    const TwoThreadRun::Part& other = run.parts[1 - part];
    std::array<BlockVoices, kRunBlocks>& slots = block_slots();
    VoiceMask voices = run.voices[part];
    for (int j = 0; j < run.blocks; ++j) {
        mine.sounding[j] = voices = plan_voices(voices, slots[j]);
        mine.planned.raise_to(j + 1);
    }
    uint32_t seed = run.seed;
    for (int j = 0; j < run.blocks; ++j) {
        other.planned.wait_for(j + 1);
        seed = reserve_noise(mine.sounding[j] | other.sounding[j], mine.sounding[j], run.noise_slots, seed, slots[j]);
        render_voices(mine.sounding[j], slots[j], run.noise_slots);
        mine.rendered.raise_to(j + 1);
    }
    if (part == 0) run.seed_after = seed;
    run.rendered_at[part] = std::chrono::steady_clock::now();
    for (int j; (j = run.next_mix.fetch_add(1, std::memory_order_relaxed)) < run.blocks;) {
        other.rendered.wait_for(j + 1);
        const int block = run.first + j;
        mix_block(mine.sounding[j] | other.sounding[j], slots[j], mix_buses()[part], block,
                  run.out + block * 2 * kBlockFrames);
        if (run.sink) run.sink->take(run.sink->context, block);
    }
}

// What a voice costs in a block, in hundredths of a microsecond (measured on the program's
// song): its plan, its units, each run of up to kLanes voices' recursive units and each
// voice in it. The mix is not shared out: the threads take blocks to mix as they can.
constexpr int kVoiceCost = 45;
constexpr int kUnitCost = 11;
constexpr int kLaneRunCost = 125;
constexpr int kLaneVoiceCost = 8;

// What a voice or a class of voices adds to a thread's work: the plans and the units
// outside lanes, and its recursive unit kinds by slot (kNone elsewhere), which share lane
// runs with the other voices of the thread.
struct Load {
    int fixed = 0;
    std::array<UnitKind, kUnitsPerInstrument> lanes{};
    int voices = 0;
};

Load voice_load(const InstrumentDef& def) {
    Load load{kVoiceCost, {}, 1};
    for (int k = 0; k < kUnitsPerInstrument; ++k) {
        const int at = k * synth_layout::kUnitBytes;
        const UnitKind kind = unit_kind(def[at + synth_layout::kUnitType], def[at + synth_layout::kUnitMode]);
        if (unit_runs_in_lanes(kind)) load.lanes[k] = kind;
        else if (kind != UnitKind::kNone) load.fixed += kUnitCost;
    }
    return load;
}

// The work of one thread's voices: lane runs are counted per unit slot and kind.
struct ShareCost {
    std::array<std::array<int, kUnitKinds>, kUnitsPerInstrument> lanes{};
    int total = 0;

    void add(const Load& load, int sign) {
        total += sign * load.fixed;
        for (int k = 0; k < kUnitsPerInstrument; ++k) {
            if (load.lanes[k] == UnitKind::kNone) continue;
            int& n = lanes[k][static_cast<int>(load.lanes[k])];
            total -= lane_cost(n);
            n += sign * load.voices;
            total += lane_cost(n);
        }
    }
    static int lane_cost(int n) { return (n + kLanes - 1) / kLanes * kLaneRunCost + n * kLaneVoiceCost; }
};

// A split of the voices between the calling thread (0) and the helper (1), with each
// side's work.
class Shares {
public:
    // `bias`: what the calling thread's work is taken to exceed its cost by.
    Shares(std::span<const Load> voices, int bias) : voices_(voices), bias_(bias) {
        for (const Load& v : voices) cost_[1].add(v, 1);
        side_.fill(1);
    }
    void move(int voice) {
        cost_[side_[voice]].add(voices_[voice], -1);
        side_[voice] ^= 1;
        cost_[side_[voice]].add(voices_[voice], 1);
    }
    // Moves voices that are on one side and together make up `load`.
    void move(const Load& load, std::span<const int> voices) {
        const int from = side_[voices[0]];
        cost_[from].add(load, -1);
        cost_[1 - from].add(load, 1);
        for (const int v : voices) side_[v] ^= 1;
    }
    // The longer side first, then the total.
    int score() const {
        const int longer = std::max(cost_[0].total + bias_, cost_[1].total);
        return longer * 8 + cost_[0].total + cost_[1].total;
    }
    int side(int voice) const { return side_[voice]; }
    // The calling thread's cost less the helper's.
    int skew() const { return cost_[0].total - cost_[1].total; }

private:
    std::span<const Load> voices_;
    int bias_;
    std::array<ShareCost, 2> cost_;
    std::array<int, kVoices> side_;
};

// Voices whose recursive units have the same kinds slot by slot: they share lane runs.
struct LaneClass {
    Load load;
    std::array<int, kVoices> members;
};

// Splits the voices between the two threads so that both have about the same work and
// the lanes stay about as full as on one thread: each lane class goes whole to one side
// (every choice is tried), then single voices move while that shortens the longer side.
Shares best_shares(std::span<const Load> voices, int bias) {
    const int count = static_cast<int>(voices.size());
    std::array<LaneClass, kVoices> classes;
    int class_count = 0;
    for (int i = 0; i < count; ++i) {
        const auto same = [&](const LaneClass& c) { return c.load.lanes == voices[i].lanes; };
        const auto c = std::find_if(classes.begin(), classes.begin() + class_count, same);
        if (c == classes.begin() + class_count) {
            c->load = {0, voices[i].lanes, 0};
            ++class_count;
        }
        c->load.fixed += voices[i].fixed;
        c->members[c->load.voices++] = i;
    }
    // More classes than this rarely sound together; the rest move as single voices.
    constexpr int kMaxClasses = 8;
    Shares shares(voices, bias), best = shares;
    for (uint32_t gray = 1; gray < (1u << std::min(class_count, kMaxClasses)); ++gray) {
        const LaneClass& c = classes[std::countr_zero(gray)];
        shares.move(c.load, {c.members.data(), static_cast<size_t>(c.load.voices)});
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

// The split for the voices in use and their noise units, kept while the same instruments
// sound on the same voices. The threads' speeds can differ (another program on one core,
// a cost misjudged): how much later the calling thread finishes rendering than the split's
// costs say is learnt from the runs, and the next splits give it that much less.
struct ShareChoice {
    std::array<const InstrumentDef*, kVoices> instruments{};
    std::array<VoiceMask, 2> shares{};
    NoiseSlots noise_slots{};
    int skew = 0;  // the calling thread's cost less the helper's in the split
    int bias = 0;  // how much longer the calling thread takes than its cost says, per block

    void learn(const TwoThreadRun& run) {
        constexpr int kMaxSkew = 2000;  // 20 us a block, about a block's work: more means an interruption
        const auto late = run.rendered_at[0] - run.rendered_at[1];
        const auto per_block = std::chrono::duration_cast<std::chrono::nanoseconds>(late).count() / 10 / run.blocks;
        const int seen = static_cast<int>(std::clamp<int64_t>(per_block, -kMaxSkew, kMaxSkew));
        bias += (seen - skew - bias) / 8;
    }
};
}  // namespace

// A synthesizer's scratch space: what its renders work in, and how two threads share them.
struct SynthWork {
    std::array<BlockVoices, kRunBlocks> block_slots;
    std::array<VoiceNoise, kVoices> voice_noise;
    std::array<MixBus, 2> mix_buses;
    ShareChoice share_choice;
};

SynthInstance::SynthInstance() : state_(std::make_unique<SynthState>()), work_(std::make_unique<SynthWork>()) {}

SynthInstance::~SynthInstance() = default;

namespace {

std::array<BlockVoices, kRunBlocks>& block_slots() { return synth_current().work().block_slots; }
std::array<VoiceNoise, kVoices>& voice_noise() { return synth_current().work().voice_noise; }
std::array<MixBus, 2>& mix_buses() { return synth_current().work().mix_buses; }
ShareChoice& share_choice() { return synth_current().work().share_choice; }

ShareChoice& share_voices(VoiceMask voices) {
    ShareChoice& choice = share_choice();
    std::array<const InstrumentDef*, kVoices> instruments;
    for (int i = 0; i < kVoices; ++i) instruments[i] = synth_state().voices[i].instrument;
    if (instruments == choice.instruments) return choice;
    std::array<int, kVoices> order;
    std::array<Load, kVoices> loads;
    int count = 0;
    for_each_bit(voices, [&](int i) {
        loads[count] = voice_load(*instruments[i]);
        order[count++] = i;
    });
    const Shares best = best_shares({loads.data(), static_cast<size_t>(count)}, choice.bias);
    choice.skew = best.skew();
    choice.instruments = instruments;
    choice.shares = {};
    for (int i = 0; i < count; ++i) choice.shares[best.side(i)] |= VoiceMask{1} << order[i];
    choice.noise_slots = noise_slots_of(voices);
    return choice;
}

void render_two(float* out, int blocks, WorkerPair& helper, const FrameSink* sink) {
    for (int first = 0; first < blocks; first += kRunBlocks) {
        TwoThreadRun run;
        run.synth = &synth_current();
        run.out = out;
        run.first = first;
        run.blocks = std::min(kRunBlocks, blocks - first);
        run.sink = sink;
        ShareChoice& choice = share_voices(voices_in_use());
        run.voices = choice.shares;
        run.noise_slots = choice.noise_slots;
        run.seed = synth_state().noise_seed;
        helper.run(run_part, &run);
        choice.learn(run);
        synth_state().noise_seed = run.seed_after;
    }
}

}  // namespace

float* echo_region(EchoLine& line, int ahead) {
    return line.buffer.data() + (line.block + ahead) % kEchoBlocks * kBlockFrames;
}

void echo_write(EchoLine& line, int ahead, const float* send) {
    // Reading forward: a delay shorter than a block reads samples this pass has updated.
    const int w0 = (line.block + ahead) % kEchoBlocks * kBlockFrames;
    int from = ((w0 - line.delay) % kEchoLength + kEchoLength) % kEchoLength;
    std::copy(send, send + kBlockFrames, line.buffer.begin() + w0);
    for (int n = 0; n < kBlockFrames; ++n) {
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
