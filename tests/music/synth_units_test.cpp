/*
 * Runs single synth units on one block outside any voice. plan_unit turns a type, mode, four
 * parameter bytes and a pitch into a plan, and run_unit applies that plan in place to a work
 * buffer, using a unit state and a block of noise. The types exercised are 1 (table oscillator), 3
 * (phase modulation), 5 (noise resonator), 6 (filter: mode 0 low-pass, 1 high-pass, 2 resonator)
 * and 7 (clipper), while types 0, 2, 4, 8 and 255 leave the buffer as given. Lane runs of several
 * units are compared bit for bit with one-at-a-time runs, and the byte conversions and noise
 * skipping are pinned to exact values.
 */
#include "music/conversions.h"
#include "music/synth_units.h"
#include "music/wave_tables.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Unit {
    int type, mode;
    float p[4];
};

// Noise is redrawn from seed 1 on every call, and the work vector is taken by value and returned
// after run_unit writes into it. Equal arguments therefore give equal outputs, and the caller's
// vector is left unchanged.
std::vector<float> run(const Unit& u, float pitch, std::vector<float> work, UnitState state = {}) {
    uint32_t seed = 1;
    float noise[kBlockFrames];
    draw_noise(seed, noise);
    run_unit(plan_unit(u.type, u.mode, u.p, pitch), state, work.data(), noise);
    return work;
}

std::vector<float> silence() { return std::vector<float>(kBlockFrames, 0.0f); }
std::vector<float> constant(float v) { return std::vector<float>(kBlockFrames, v); }

// The oscillator adds onto the buffer: 0.25 plus the sine at gain conv_gain(134) = 2. out[0] is
// exactly 0.25 because sample 0 reads phase 0 before the phase moves.
TEST(SynthUnits, TableOscillatorReadsThenAdvancesAtTheNotesRate) {
    // Note 57 (440 Hz): 10461/256 table steps per sample; the first sample reads phase 0.
    const std::vector<float> out = run({1, 0, {128, 128, 0, 134}}, 57.0f, constant(0.25f));
    const float* sine = wave_tables().sine.data();
    for (uint32_t n = 0; n < kBlockFrames; ++n)
        ASSERT_EQ(out[n], 0.25f + 2.0f * sine[((n * 10461u) >> 8) & 4095]) << n;
    EXPECT_EQ(out[0], 0.25f);
}

TEST(SynthUnits, TableOscillatorPlaysTheFamilyTableOfItsNote) {
    // p0 = 140 raises the note by 12 to 69; p1 = 64 lowers it by half a semitone: table 68.
    const std::vector<float> out = run({1, 2, {140, 64, 0, 128}}, 57.0f, silence());
    const float* tab = wave_tables().family_table(2, 68);
    // The plan floors 68.5 to choose table 68 but keeps 68.5 for the step, which is 20328 per
    // sample in units of 1/256 table entry.
    const uint32_t inc = static_cast<uint32_t>(std::exp2(68.5 / 12.0) * 388.79584);
    EXPECT_EQ(inc, 20328u);  // 16.3516 Hz x 2^(68.5/12) = 854.9 Hz in 1/256 steps of a 4096 table
    for (uint32_t n = 0; n < kBlockFrames; ++n) ASSERT_EQ(out[n], tab[((n * inc) >> 8) & 4095]);
}

// Phase modulation advances first and then reads, so a step of 40.867 gives entries 40, 81 and 122
// by truncation. At full depth, input x scales the step by 1 + x: input 1 doubles it (81, 163),
// and input -1 holds the phase at 0 through the last sample, 119.
TEST(SynthUnits, PhaseModulationAdvancesByInputThenReads) {
    const float* sine = wave_tables().sine.data();
    // Without depth: 40.867 table steps per sample at note 57, read after the advance.
    std::vector<float> out = run({3, 0, {128, 128, 0, 128}}, 57.0f, silence());
    EXPECT_EQ(out[0], sine[40]);
    EXPECT_EQ(out[1], sine[81]);
    EXPECT_EQ(out[2], sine[122]);
    // Full depth with input 1 doubles the step; input -1 stops the phase.
    out = run({3, 0, {128, 128, 255, 128}}, 57.0f, constant(1.0f));
    EXPECT_EQ(out[0], sine[81]);
    EXPECT_EQ(out[1], sine[163]);
    out = run({3, 0, {128, 128, 255, 128}}, 57.0f, constant(-1.0f));
    EXPECT_EQ(out[0], sine[0]);
    EXPECT_EQ(out[119], sine[0]);
}

TEST(SynthUnits, NoiseResonatorWithoutResonanceIsCentredWhiteNoise) {
    // r = 0: y = u - 0.5 (+1e-24), u the 15-bit draws divided by 32767.
    const std::vector<float> out = run({5, 0, {128, 128, 0, 134}}, 57.0f, silence());
    uint32_t seed = 1;
    EXPECT_EQ(noise_next(seed), 41u);
    seed = 1;
    for (int n = 0; n < kBlockFrames; ++n) {
        const float u = static_cast<float>(noise_next(seed)) / 32767.0f;
        // noise_next yields 15-bit draws, 41 first from seed 1. With no resonance the output is
        // the draw centred on 0, with the same 1e-24 added, times conv_gain(134) = 2.
        ASSERT_EQ(out[n], 2.0f * ((u - 0.5f) + 1e-24f)) << n;
    }
}

// The state {1, 0} starts the resonator ringing, and at 254 the ring dominates. Over 120 samples,
// about 1.2 periods at 440 Hz, it crosses zero 1 to 4 times, where white noise would cross about
// every other sample.
TEST(SynthUnits, NoiseResonatorRingsAtItsCentre) {
    // Strong resonance: the output's zero crossings follow the centre frequency (440 Hz,
    // about 100 samples a period); plain noise crosses far more often.
    const std::vector<float> out = run({5, 0, {128, 128, 254, 128}}, 57.0f, silence(),
                                       UnitState{0, {1.0f, 0.0f}});
    int crossings = 0;
    for (int n = 1; n < kBlockFrames; ++n) crossings += (out[n - 1] < 0) != (out[n] < 0);
    EXPECT_GE(crossings, 1);
    EXPECT_LE(crossings, 4);
}

TEST(SynthUnits, LadderLowPassImpulse) {
    // p0 = 105: cutoff 440 Hz. First sample of an impulse: p^4 less its cube / 6, mixed
    // as x + wet * (y - x).
    const double w = std::exp2(57 / 12.0) * 0.00074156921;
    // With p = (k + 1)/2 ≈ 0.0356, each of four stages multiplies the impulse by p, so y4 ≈ 1.6e-6
    // and the cube term is negligible. Fully wet (255), the output is y itself. The next sample is
    // larger because the stages' memory carries the impulse forward.
    const double k = 3.6 * w - 1.6 * w * w - 1.0;
    const float p = static_cast<float>((k + 1.0) / 2.0);
    std::vector<float> in = silence();
    in[0] = 1.0f;
    const std::vector<float> out = run({6, 0, {105, 0, 255, 0}}, 0.0f, in);
    const float y4 = ((1.0f * p) * p * p) * p;
    const float y = y4 - y4 * y4 * y4 / 6.0f;
    EXPECT_EQ(out[0], 1.0f + 1.0f * (y - 1.0f));
    EXPECT_NEAR(out[0], 1.6e-6, 0.01e-6);
    EXPECT_GT(out[1], out[0]);  // the low-pass spreads the impulse
    // Half wet: the input comes through half.
    const std::vector<float> half = run({6, 0, {105, 0, 128, 0}}, 0.0f, in);
    // Half wet scales the filter's change to the input by 128/255.
    EXPECT_NEAR(half[0], 1.0f + (128.0f / 255.0f) * (out[0] - 1.0f), 1e-6);
}

TEST(SynthUnits, HighPassBlocksDirectCurrent) {
    const double om = 3.14159265358979 * std::exp2(57 / 12.0) * 0.00074156921;
    // With om ≈ 0.0627 for the 440 Hz cutoff, a ≈ 0.941. Each of four one-pole stages passes a
    // fraction a of a step's first sample, so out[0] = a^4 ≈ 0.784, and the constant input then
    // decays toward 0.
    const float a = static_cast<float>(1.0 / (1.0 + om));
    const std::vector<float> out = run({6, 1, {105, 0, 255, 0}}, 0.0f, constant(1.0f));
    EXPECT_FLOAT_EQ(out[0], a * a * a * a);
    EXPECT_LT(std::fabs(out[119]), 0.5f * out[0]);
}

// The same impulse run at pitch 0 and at pitch 90 must match exactly. With resonance 0 the impulse
// passes unchanged, because the 1e-24 vanishes next to 1 in float.
TEST(SynthUnits, ResonatorFilterIgnoresTheVoicesPitch) {
    std::vector<float> in = silence();
    in[0] = 1.0f;
    const Unit u{6, 2, {105, 200, 255, 0}};
    EXPECT_EQ(run(u, 0.0f, in), run(u, 90.0f, in));
    // No resonance: y = x + 1e-24.
    EXPECT_EQ(run({6, 2, {105, 0, 255, 0}}, 0.0f, in)[0], 1.0f);
}

// The output is post x (x + p2 x (clip(x) - x)), where clip limits to ±0.5. With p2 = 1, 0.8 clips
// to 0.5 x 2 = 1, while 0.3 passes as 0.6. p2 = 0 gives the dry 1.6, and p2 = 2 or 0.5 lands
// beyond or between the two.
TEST(SynthUnits, ClipperMixesInputAndClippedSignal) {
    struct Case {
        float p2;
        float x;
        float expected;
    };
    // Pre-gain 1, limit gain(122) = 0.5, post-gain gain(134) = 2.
    const Case cases[] = {{1.0f, 0.8f, 1.0f},  {1.0f, -0.8f, -1.0f}, {1.0f, 0.3f, 0.6f},
                          {0.0f, 0.8f, 1.6f},  {2.0f, 0.8f, 2.0f * (0.8f + 2.0f * (0.5f - 0.8f))},
                          {0.5f, -0.9f, 2.0f * (-0.9f + 0.5f * (-0.5f + 0.9f))}};
    for (const Case& c : cases) {
        const std::vector<float> out = run({7, 0, {128, 122, c.p2, 134}}, 0.0f, constant(c.x));
        EXPECT_FLOAT_EQ(out[0], c.expected) << "p2 " << c.p2 << " x " << c.x;
    }
}

// run_unit leaves the buffer as given for these types, even with every byte at 200.
TEST(SynthUnits, OtherTypesLeaveTheBuffer) {
    for (int type : {0, 2, 4, 8, 255})
        EXPECT_EQ(run({type, 1, {200, 200, 200, 200}}, 60.0f, constant(0.5f)), constant(0.5f));
}

// Each lane gets parameters shifted by +3 and -5 per lane, its own pitch and filter memory, and
// its own noise (seed 7 continues from lane to lane), so a lane reading another lane's data would
// show. run_unit_lanes must match run_unit on copies bit for bit, in both the samples and the
// memory left behind, for a full group and for five lanes.
TEST(SynthUnits, VoicesSideBySideMatchOneAtATime) {
    // Each lane gets its own parameters, history and input; three of eight lanes stay
    // unused in the second group.
    for (const Unit base : {Unit{5, 0, {128, 128, 230, 128}}, Unit{6, 0, {110, 200, 255, 0}},
                            Unit{6, 1, {90, 0, 200, 0}}, Unit{6, 2, {120, 240, 180, 0}}}) {
        for (int count : {kLanes, 5}) {
            std::vector<UnitPlan> plans(count);
            std::vector<UnitState> lane_states(count), alone_states(count);
            std::vector<std::vector<float>> lane_work(count), alone_work(count), noise(count);
            std::vector<UnitLane> lanes(count);
            uint32_t seed = 7;
            for (int i = 0; i < count; ++i) {
                Unit u = base;
                u.p[0] += 3.0f * i;
                u.p[1] -= 5.0f * i;
                plans[i] = plan_unit(u.type, u.mode, u.p, 40.0f + i);
                lane_states[i].mem = {0.1f * i, -0.05f * i, 0.02f, 0.0f, 0.3f, 0.0f};
                alone_states[i] = lane_states[i];
                noise[i].resize(kBlockFrames);
                draw_noise(seed, noise[i].data());
                for (int n = 0; n < kBlockFrames; ++n)
                    lane_work[i].push_back(std::sin(0.01f * n * (i + 1)) + (n == i ? 1.0f : 0.0f));
                alone_work[i] = lane_work[i];
                lanes[i] = {&plans[i], &lane_states[i], lane_work[i].data(), noise[i].data()};
            }
            // Only kinds for which unit_runs_in_lanes holds are passed to run_unit_lanes, and all
            // four bases here qualify.
            ASSERT_TRUE(unit_runs_in_lanes(plans[0].kind));
            run_unit_lanes(plans[0].kind, lanes.data(), count);
            for (int i = 0; i < count; ++i) {
                run_unit(plans[i], alone_states[i], alone_work[i].data(), noise[i].data());
                EXPECT_EQ(lane_work[i], alone_work[i]) << base.type << "/" << base.mode << " lane " << i;
                EXPECT_EQ(lane_states[i].mem, alone_states[i].mem);
            }
        }
    }
}

// The values fit conv_gain(b) = 2^((b - 128)/6), conv_time(b) = 2^((b - 140)/20) s and
// conv_amount(b) = ((b - 128)/20)^3. For time, 0 gives 2^-7 = 0.0078125 s and 255 gives 2^5.75 ≈
// 53.817 s. For amount, 92 gives (-1.8)^3 = -5.832 and 0 gives (-6.4)^3 = -262.144.
TEST(SynthConversions, ByteScales) {
    EXPECT_EQ(conv_gain(128), 1.0f);
    EXPECT_EQ(conv_gain(134), 2.0f);
    EXPECT_EQ(conv_time(140), 1.0f);
    EXPECT_NEAR(conv_time(0), 0.0078125, 1e-9);
    EXPECT_NEAR(conv_time(255), 53.817, 1e-3);
    EXPECT_EQ(conv_level(255), 1.0f);
    EXPECT_EQ(conv_amount(128), 0.0f);
    EXPECT_FLOAT_EQ(conv_amount(0), -262.144f);
    EXPECT_FLOAT_EQ(conv_amount(255), 256.048f);
    EXPECT_FLOAT_EQ(conv_amount(92), -5.832f);
}

}  // namespace

// noise_skip_block must move a seed exactly as drawing kBlockFrames values would, including from 0
// and from the largest seed.
TEST(SynthUnits, SkippingABlockOfNoiseLandsWhereDrawingItDoes) {
    for (uint32_t seed : {0u, 1u, 12345u, 0xFFFFFFFFu}) {
        uint32_t drawn = seed;
        float u[kBlockFrames];
        draw_noise(drawn, u);
        EXPECT_EQ(noise_skip_block(seed), drawn) << seed;
    }
}
