/*
 * Turns an instrument's unit parameters into per-block plans and runs them on a voice's 120-sample
 * work buffer. plan_unit maps a slot's type and mode to a kind and converts p0..p3 into a wave
 * table, a phase step and four coefficients. run_unit then plays the plan, keeping running phases
 * and filter memory in the slot's UnitState between blocks. Table oscillators and noise add into
 * the buffer, the phase-mod oscillator replaces it, and filters and the clipper reshape it in
 * place, so slot order decides what feeds what. The chain kinds can also run up to eight voices at
 * once through run_unit_lanes.
 */
#include "music/synth_units.h"

#include "music/conversions.h"
#include "music/wave_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// Eight floats; each operation is the same single-precision operation per lane.
using Lanes = float __attribute__((vector_size(4 * kLanes)));

// The unit's note: p0 and p1 as coarse and fine offsets from the voice's pitch.
double unit_note(const float* p, float pitch) {
    // p0 and p1 are centred on 128: p0 = 140 and p1 = 192 give 12 + 64/128 = 12.5 semitones above
    // the voice's pitch.
    return (static_cast<double>(p[0]) - 128.0) + (static_cast<double>(p[1]) - 128.0) / 128.0 +
           static_cast<double>(pitch);
}

// A centre frequency as a share of 22050 Hz, kept inside the stable range.
double centre(double note) {
    // exp2(note / 12) doubles the frequency every 12 notes; the clamp bounds the share to
    // 0.0001..0.9999 whatever the note, including notes pushed far by modulation.
    return std::clamp(std::exp2(note / 12.0) * 0.00074156921, 0.0001, 0.9999);
}

// Whole part of a positive rate, wrapped to 32 bits; rates beyond 2^64 or not a number
// give 0 (the oscillator stands still).
uint32_t wrap_u32(double x) {
    if (!(x >= 0.0 && x < 18446744073709551616.0)) return 0;
    // Going through 64 bits keeps the conversion defined for rates from 2^32 up to 2^64; the cast
    // to 32 bits then keeps only the low bits.
    return static_cast<uint32_t>(static_cast<uint64_t>(x));
}

// Low 12 bits of a phase truncated toward zero; phases beyond 2^62 or not a number read 0.
int table_index(float phase) {
    if (!(std::fabs(phase) < 4.6e18f)) return 0;
    // The mask works on the two's-complement value, so a negative phase also lands in 0..4095: a
    // phase of -1 reads entry 4095.
    return static_cast<int>(static_cast<int64_t>(phase) & (kWaveLength - 1));
}

// Two-pole resonator at centre w with pole radius r: gain, 2rc and r^2.
std::array<float, 3> resonator(double w, double r) {
    // With radius r = 0.5 the feedback terms are 2rc = c and r^2 = 0.25; c is the cosine of the
    // centre angle pi w.
    const double c = std::cos(kPi * w);
    const double g = (1.0 - r) * std::sqrt(std::max(0.0, r * (r - 4.0 * c * c + 2.0) + 1.0));
    return {static_cast<float>(g), static_cast<float>(2.0 * r * c), static_cast<float>(r * r)};
}

// Both oscillator kinds share the note, its frequency ratio 2^(note/12), the wave table chosen by
// mode and note, and the amplitude from p3; only the phase step's units differ.
UnitPlan plan_oscillator(UnitKind kind, int mode, const float* p, float pitch) {
    const double note = unit_note(p, pitch);
    const double rate = std::exp2(note / 12.0);
    UnitPlan plan{kind, wave_tables().table(mode, note), 0, {}};
    const float amp = conv_gain(p[3]);
    if (kind == UnitKind::kTable) {
        // The table oscillator's phase is read through bits 8..19, so one table cycle spans 2^20
        // phase units and the 32-bit wrap falls on a cycle boundary.
        plan.inc = wrap_u32(rate * 388.79584);
        plan.c = {amp, 0, 0, 0};
    } else {
        // The phase-mod oscillator counts its phase in table entries; depth is the step times
        // p2/255, so at p2 = 255 an input sample of 1 doubles that sample's advance.
        const double step = rate * 1.5187337;
        plan.c = {static_cast<float>(step), static_cast<float>(step * p[2] / 255.0), amp, 0};
    }
    return plan;
}

// Every filter kind stores its wet share p2/255 among its coefficients: 0 leaves the signal dry, 1
// replaces it with the filtered signal.
UnitPlan plan_filter(UnitKind kind, const float* p) {
    // The cutoff does not follow the voice's pitch: p0 = 105 is 440 Hz.
    const double w = centre(static_cast<double>(p[0]) - 48.0);
    const float wet = static_cast<float>(p[2] / 255.0);
    if (kind == UnitKind::kLadder) {
        const double k = 3.6 * w - 1.6 * w * w - 1.0;
        const double pp = (k + 1.0) / 2.0;
        // q is the feedback taken from the fourth stage, scaled by p1/255, so p1 = 0 gives no
        // resonance.
        const double q = std::exp2((1.0 - pp) * 1.9999344) * p[1] / 255.0;
        return {UnitKind::kLadder, nullptr, 0,
                {static_cast<float>(k), static_cast<float>(pp), static_cast<float>(q), wet}};
    }
    if (kind == UnitKind::kHighPass) {
        const double om = kPi * w;
        // One-pole coefficients from the angle om = pi w: a scales the input difference and (1 -
        // om) a feeds back the stage's previous output.
        const double a = 1.0 / (1.0 + om);
        return {UnitKind::kHighPass, nullptr, 0,
                {static_cast<float>(a), static_cast<float>((1.0 - om) * a), wet, 0}};
    }
    // p1/256 is the pole radius: p1 = 128 gives r = 0.5.
    const auto r = resonator(w, p[1] / 256.0);
    return {UnitKind::kResonator, nullptr, 0, {r[0], r[1], r[2], wet}};
}

// The per-sample chains, written once for one voice (V = float) and for eight (Lanes).

template <class V>
[[gnu::always_inline]] inline void noise_chain(const V* c, V* mem, V* work, const V* u) {
    // The draws are centred to -0.5..0.5 and run through the same two-pole recursion as
    // resonator_chain, but the result is added to work rather than blended, so noise sits on top
    // of what earlier slots made.
    const V g = c[0], c1 = c[1], c2 = c[2], amp = c[3];
    V y1 = mem[0], y2 = mem[1];
    for (int n = 0; n < kBlockFrames; ++n) {
        // The tiny constant keeps the recursion's state from sinking into subnormal values once
        // the input falls silent.
        const V y = g * (u[n] - 0.5f) + c1 * y1 - c2 * y2 + 1e-24f;
        y2 = y1;
        y1 = y;
        work[n] += amp * y;
    }
    mem[0] = y1;
    mem[1] = y2;
}

// Four-pole ladder low-pass with a soft-saturated last stage.
template <class V>
[[gnu::always_inline]] inline void ladder_chain(const V* c, V* mem, V* work) {
    const V k = c[0], p = c[1], q = c[2], wet = c[3];
    V xprev = mem[0], y1 = mem[1], y2 = mem[2], y3 = mem[3], y4 = mem[4];
    for (int n = 0; n < kBlockFrames; ++n) {
        const V x = work[n];
        const V xi = x - q * y4;
        // Each stage scales the sum of its input and that input one sample earlier by p, minus k
        // times its own previous output; mem carries these values across blocks.
        const V y1n = (xi + xprev) * p - k * y1;
        const V y2n = (y1n + y1) * p - k * y2;
        const V y3n = (y2n + y2) * p - k * y3;
        V y4n = (y3n + y3) * p - k * y4;
        y4n = y4n - y4n * y4n * y4n / 6.0f;
        xprev = xi;
        y1 = y1n;
        y2 = y2n;
        y3 = y3n;
        y4 = y4n;
        // The wet blend is linear: wet 0.25 keeps three quarters of the dry sample.
        work[n] = x + wet * (y4n - x);
    }
    mem[0] = xprev;
    mem[1] = y1;
    mem[2] = y2;
    mem[3] = y3;
    mem[4] = y4;
}

// Four cascaded one-pole high-pass stages; mem holds the first input and the outputs.
template <class V>
[[gnu::always_inline]] inline void highpass_chain(const V* c, V* mem, V* work) {
    const V a = c[0], b = c[1], wet = c[2];
    for (int n = 0; n < kBlockFrames; ++n) {
        const V x = work[n];
        V in = x;
        V prev_in = mem[0];
        mem[0] = x;
        for (int j = 1; j <= 4; ++j) {
            const V out = a * (in - prev_in) + b * mem[j];
            // mem is updated in place each sample: a stage's previous input is the previous
            // stage's previous output, read from mem[j] before it is overwritten.
            prev_in = mem[j];
            mem[j] = out;
            in = out;
        }
        work[n] = x + wet * (in - x);
    }
}

template <class V>
[[gnu::always_inline]] inline void resonator_chain(const V* c, V* mem, V* work) {
    const V g = c[0], c1 = c[1], c2 = c[2], wet = c[3];
    V y1 = mem[0], y2 = mem[1];
    for (int n = 0; n < kBlockFrames; ++n) {
        const V x = work[n];
        const V y = g * x + c1 * y1 - c2 * y2 + 1e-24f;
        y2 = y1;
        y1 = y;
        work[n] = x + wet * (y - x);
    }
    mem[0] = y1;
    mem[1] = y2;
}

template <class V>
[[gnu::always_inline]] inline void run_chain(UnitKind kind, const V* c, V* mem, V* work, const V* noise) {
    // Shared by run_unit (V = float) and run_lanes (V = Lanes); kinds without a chain leave work
    // untouched.
    switch (kind) {
    case UnitKind::kNoise: noise_chain(c, mem, work, noise); break;
    case UnitKind::kLadder: ladder_chain(c, mem, work); break;
    case UnitKind::kHighPass: highpass_chain(c, mem, work); break;
    case UnitKind::kResonator: resonator_chain(c, mem, work); break;
    default: break;
    }
}

void table_oscillator(const UnitPlan& plan, UnitState& st, float* work) {
    const float amp = plan.c[0];
    uint32_t phase = st.phase;
    for (int n = 0; n < kBlockFrames; ++n) {
        // Adds into work, so table oscillators in several slots sum; the entry is read without
        // interpolation.
        work[n] += amp * plan.table[(phase >> 8) & (kWaveLength - 1)];
        phase += plan.inc;
    }
    st.phase = phase;
}

// Advances the phase by the step plus depth times the input, then reads.
void pm_oscillator(const UnitPlan& plan, UnitState& st, float* work) {
    const float step = plan.c[0], depth = plan.c[1], amp = plan.c[2];
    float phase = st.mem[0];
    for (int n = 0; n < kBlockFrames; ++n) {
        // work is read as the modulator before being overwritten with this oscillator's output, so
        // what earlier slots built bends the phase and is then replaced.
        phase += step + depth * work[n];
        work[n] = amp * plan.table[table_index(phase)];
    }
    st.mem[0] = phase;
}

void clipper(const UnitPlan& plan, float* work) {
    const float pre = plan.c[0], limit = plan.c[1], mix = plan.c[2], post = plan.c[3];
    for (int n = 0; n < kBlockFrames; ++n) {
        const float x = work[n];
        // pre scales the input before the clamp to plus or minus limit; mix blends raw and clipped
        // samples (mix 0 keeps the raw sample) and post scales the result.
        const float c = std::min(std::max(pre * x, -limit), limit);
        work[n] = post * (x + mix * (c - x));
    }
}

[[gnu::always_inline]] inline void run_lanes(UnitKind kind, const UnitLane* lanes, int count) {
    // Gather the voices into lanes (unused lanes run on zeros), run, scatter back.
    Lanes c[4] = {}, mem[6] = {}, work[kBlockFrames] = {}, noise[kBlockFrames] = {};
    // Lane i holds voice i; lanes from count up to kLanes keep zero coefficients and memory, and
    // are never written back.
    for (int i = 0; i < count; ++i) {
        const UnitLane& lane = lanes[i];
        for (int j = 0; j < 4; ++j) c[j][i] = lane.plan->c[j];
        for (int j = 0; j < 6; ++j) mem[j][i] = lane.state->mem[j];
        for (int n = 0; n < kBlockFrames; ++n) work[n][i] = lane.work[n];
        // Only noise units read the noise column, so other kinds skip gathering it.
        if (kind == UnitKind::kNoise)
            for (int n = 0; n < kBlockFrames; ++n) noise[n][i] = lane.noise[n];
    }
    run_chain(kind, c, mem, work, noise);
    for (int i = 0; i < count; ++i) {
        const UnitLane& lane = lanes[i];
        for (int j = 0; j < 6; ++j) lane.state->mem[j] = mem[j][i];
        for (int n = 0; n < kBlockFrames; ++n) lane.work[n] = work[n][i];
    }
}

// The same operations built once more for AVX2's wider registers, chosen at run time.
__attribute__((target("avx2"))) void lanes_avx2(UnitKind kind, const UnitLane* lanes, int count) {
    run_lanes(kind, lanes, count);
}

void lanes_plain(UnitKind kind, const UnitLane* lanes, int count) {
    run_lanes(kind, lanes, count);
}

}  // namespace

// A linear congruential generator modulo 2^32; noise_next returns bits 16..30 of the new state,
// 0..32767.
constexpr uint32_t kNoiseMultiplier = 214013u;
constexpr uint32_t kNoiseIncrement = 2531011u;

uint32_t noise_next(uint32_t& seed) {
    seed = seed * kNoiseMultiplier + kNoiseIncrement;
    return (seed >> 16) & 0x7FFFu;
}

uint32_t noise_skip_block(uint32_t seed) {
    // kBlockFrames steps of s -> m s + i compose to s -> M s + I (all modulo 2^32).
    static constexpr auto kBlockStep = [] {
        uint32_t m = 1, i = 0;
        for (int n = 0; n < kBlockFrames; ++n) {
            m *= kNoiseMultiplier;
            i = i * kNoiseMultiplier + kNoiseIncrement;
        }
        return std::array<uint32_t, 2>{m, i};
    }();
    return seed * kBlockStep[0] + kBlockStep[1];
}

void draw_noise(uint32_t& seed, float* u) {
    // Dividing by 32767 puts each draw in 0..1, which noise_chain then centres.
    for (int n = 0; n < kBlockFrames; ++n) u[n] = static_cast<float>(noise_next(seed)) / 32767.0f;
}

UnitKind unit_kind(int type, int mode) {
    switch (type) {
    case 1: return UnitKind::kTable;
    case 3: return UnitKind::kPhaseMod;
    case 5: return UnitKind::kNoise;
    // Type 6 is a filter: mode 0 ladder, mode 1 high-pass, any other mode resonator.
    case 6: return mode == 0 ? UnitKind::kLadder : mode == 1 ? UnitKind::kHighPass : UnitKind::kResonator;
    case 7: return UnitKind::kClipper;
    default: return UnitKind::kNone;
    }
}

UnitPlan plan_unit(int type, int mode, const float* p, float pitch) {
    const UnitKind kind = unit_kind(type, mode);
    switch (kind) {
    case UnitKind::kTable:
    case UnitKind::kPhaseMod: return plan_oscillator(kind, mode, p, pitch);
    case UnitKind::kNoise: {
        // The noise resonator's centre follows the unit's note, unlike the filters' cutoff, and
        // p2/256 sets its pole radius.
        const auto r = resonator(centre(unit_note(p, pitch)), p[2] / 256.0);
        return {UnitKind::kNoise, nullptr, 0, {r[0], r[1], r[2], conv_gain(p[3])}};
    }
    case UnitKind::kLadder:
    case UnitKind::kHighPass:
    case UnitKind::kResonator: return plan_filter(kind, p);
    case UnitKind::kClipper:
        return {UnitKind::kClipper, nullptr, 0, {conv_gain(p[0]), conv_gain(p[1]), p[2], conv_gain(p[3])}};
    case UnitKind::kNone: break;
    }
    return {UnitKind::kNone, nullptr, 0, {}};
}

void run_unit(const UnitPlan& plan, UnitState& state, float* work, const float* noise) {
    switch (plan.kind) {
    case UnitKind::kTable: table_oscillator(plan, state, work); break;
    case UnitKind::kPhaseMod: pm_oscillator(plan, state, work); break;
    case UnitKind::kClipper: clipper(plan, work); break;
    case UnitKind::kNone: break;
    // The chain kinds run here with V = float, the same arithmetic each lane of run_unit_lanes
    // performs.
    default: run_chain(plan.kind, plan.c.data(), state.mem.data(), work, noise); break;
    }
}

void run_unit_lanes(UnitKind kind, const UnitLane* lanes, int count) {
    // The processor check runs once, at the first call; both builds run the same run_lanes code.
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) lanes_avx2(kind, lanes, count);
    else lanes_plain(kind, lanes, count);
}
