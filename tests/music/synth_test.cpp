/*
 * Exercises the synthesizer from its shape functions up to whole blocks. envelope_value and
 * lfo_step are checked as plain functions, and instrument_params as the byte-to-unit conversion.
 * The MusicTest fixture drives init_synth, synth_note_on, synth_note_off and render_block to check
 * voice allocation, stealing, release, voice ending, the per-sample gain ramp, panning, echo sends
 * and modulation, reading voices and tracks back through voice() and synth_state(). A block is 120
 * frames at 44100 Hz (2.72 ms), rendered as interleaved left/right samples, so time-based
 * expectations count whole blocks. The echo test drives echo_write, echo_region and echo_advance
 * directly.
 */
#include "music_fixture.h"

#include "music/conversions.h"
#include "music/synth_voice.h"
#include "music/wave_tables.h"

#include <cmath>

namespace {

using namespace test_music;

using Synth = MusicTest;

// Traces each stage with A = D = H = 1 s. At t = 0.5 the attack gives 0.5² = 0.25. At t = 1.5 the
// decay is halfway from 1 to 0.2, so 0.6. One H into sustain halves 0.2 to 0.1. r counts time
// since release: r = 0.5 halves the t = 3 level once (0.05), and r = 1 halves the t = 1.5 level
// twice (0.15).
TEST(SynthEnvelope, StagesAtChosenTimes) {
    // A = 1 s, D = 1 s, S = 0.2, H = 1 s, R = 0.5 s.
    const float f[5] = {1.0f, 1.0f, 0.2f, 1.0f, 0.5f};
    struct Case {
        float t, r, expected;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f},    {0.5f, 0.0f, 0.25f},  // attack: (t/A)^2
        {1.0f, 0.0f, 1.0f},    {1.5f, 0.0f, 0.6f},   // decay: straight line to S
        {2.0f, 0.0f, 0.2f},    {3.0f, 0.0f, 0.1f},   // sustain halves every H
        {3.0f, 0.5f, 0.05f},   {1.5f, 1.0f, 0.15f},  // release halves every R
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(envelope_value(f, c.t, c.r), c.expected) << c.t << " " << c.r;
}

// The four parameter floats are mode, rate, offset and depth in that order, and depth 255 gives
// the full swing. Mode 0 reaches both +1 and -1, mode 1 clamps the bottom to 0, and mode 2 clamps
// the top to 0. Mode 1.5 does not act as mode 1, since its bottom still reads -1.
TEST(SynthLfo, PolarityModes) {
    // Rate 255: one cycle in 53.8 s, so the phase barely moves; offset 64/255 and 191/255
    // put the sine near its top and bottom.
    struct Case {
        float mode, offset, expected;
    };
    const Case cases[] = {{0, 64, 1.0f},  {0, 191, -1.0f}, {1, 64, 1.0f}, {1, 191, 0.0f},
                          {2, 64, 0.0f},  {2, 191, -1.0f}, {3, 64, 1.0f}, {1.5f, 191, -1.0f}};
    for (const Case& c : cases) {
        const float f[4] = {c.mode, 255, c.offset, 255};
        float phase = 0.0f;
        // lfo_step returns the value and moves phase forward through its reference, so phase is
        // reset to 0 before each row.
        EXPECT_NEAR(lfo_step(f, phase), c.expected, 1e-3) << c.mode << " " << c.offset;
    }
    // Rate 140: one cycle per second, 367.5 blocks.
    const float f[4] = {0, 140, 0, 255};
    float phase = 0.0f;
    lfo_step(f, phase);
    EXPECT_FLOAT_EQ(phase, 1.0f / 367.5f);
    // Half depth halves the swing.
    const float half[4] = {0, 255, 64, 127.5f};
    phase = 0.0f;
    EXPECT_NEAR(lfo_step(half, phase), 0.5f, 1e-3);
}

// instrument_params converts each byte by what its slot holds. 140 at slot 68 becomes conv_time's
// 1 s, and 51 at slot 70 the level 51/255 = 0.2. In modulation slot 0 (indices 88 to 90), source 8
// and destination 36 pass through unchanged while amount 92 becomes conv_amount's -5.832. The
// volume stays the raw byte 128 and is turned into a gain only when rendering.
TEST_F(Synth, ParametersConvertTimesLevelsAndAmounts) {
    InstrumentDef d = sine_instrument();
    d[68] = 140;
    d[70] = 51;
    set_mod(d, 0, 8, 36, 92);
    const InstrumentParams p = instrument_params(d);
    EXPECT_EQ(p[68], 1.0f);
    EXPECT_EQ(p[70], 0.2f);
    EXPECT_EQ(p[88], 8.0f);
    EXPECT_EQ(p[89], 36.0f);
    EXPECT_FLOAT_EQ(p[90], -5.832f);
    EXPECT_EQ(p[L::kVolume], 128.0f);
    EXPECT_EQ(p[78], 0.0f);
}

// Notes on tracks 3, 5 and 3 take voices 0, 1 and 2 in order. Each voice's params pointer points
// at its track's shared entry in synth_state().params, not at a copy of its own.
TEST_F(Synth, FreeVoicesGoFirstInVoiceOrder) {
    Instruments bank{};
    for (auto& d : bank) d = sine_instrument(4);
    init_synth(bank);
    synth_note_on(60, 128, 3);
    synth_note_on(62, 128, 5);
    synth_note_on(64, 128, 3);
    EXPECT_EQ(voice(0).track, 3);
    EXPECT_EQ(voice(1).track, 5);
    EXPECT_EQ(voice(2).pitch, 64.0f);
    EXPECT_EQ(synth_state().tracks[3].voice_count, 2);
    EXPECT_EQ(voice(0).params, &synth_state().params[3]);
}

// sine_instrument's argument sets the polyphony. With 0, the second note on the same track
// restarts voice 0 (new pitch, age back to 0) instead of taking the free voice 1, exactly as a
// limit of one would.
TEST_F(Synth, PolyphonyZeroActsAsOne) {
    Instruments bank{};
    bank[0] = sine_instrument(0);
    init_synth(bank);
    synth_note_on(60, 128, 0);
    render_block();
    synth_note_on(67, 128, 0);
    EXPECT_EQ(voice(0).pitch, 67.0f);
    EXPECT_EQ(voice(0).age, 0.0f);  // restarted from zero
    EXPECT_EQ(voice(1).instrument, nullptr);
}

// Byte 0 through conv_time gives a 7.8 ms release. Three blocks (8.2 ms) after note-off, voice 3
// has fallen by more than half and is the quietest of the track's eight. The ninth note takes it
// although voice 8 is free, and the stolen voice starts again unreleased.
TEST_F(Synth, NinthNoteStealsTheTracksQuietestVoice) {
    Instruments bank{};
    bank[0] = sine_instrument(8);
    bank[0][L::kEnvelope0 + 4] = 0;  // release half-life 7.8 ms
    init_synth(bank);
    for (int i = 0; i < 8; ++i) synth_note_on(60 + i, 128, 0);
    for (int b = 0; b < 10; ++b) render_block();
    synth_note_off(63, 0);  // voice 3 fades
    for (int b = 0; b < 3; ++b) render_block();
    synth_note_on(80, 128, 0);
    EXPECT_EQ(voice(3).pitch, 80.0f);
    EXPECT_FALSE(voice(3).released);
    EXPECT_EQ(voice(8).instrument, nullptr);  // a track at its limit steals only from itself
}

// Four tracks of eight notes give track t the voices 8t to 8t + 7. Track 6 holds no voices, yet
// its note steals, so these 32 voices fill the pool. The released voice 21 is the quietest
// anywhere, so it moves to track 6. Track 2's list drops it by moving its last entry, voice 23,
// into index 5, which keeps the list packed but changes its order.
TEST_F(Synth, FullPoolStealsTheGloballyQuietestAndUnlistsIt) {
    Instruments bank{};
    for (auto& d : bank) {
        d = sine_instrument(8);
        d[L::kEnvelope0 + 4] = 0;
    }
    init_synth(bank);
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 8; ++i) synth_note_on(40 + i, 128, t);
    for (int b = 0; b < 10; ++b) render_block();
    synth_note_off(45, 2);  // voice 2 * 8 + 5 fades
    for (int b = 0; b < 3; ++b) render_block();
    synth_note_on(90, 128, 6);
    const SynthTrack& t2 = synth_state().tracks[2];
    const SynthTrack& t6 = synth_state().tracks[6];
    EXPECT_EQ(voice(21).track, 6);
    EXPECT_EQ(voice(21).pitch, 90.0f);
    ASSERT_EQ(t2.voice_count, 7);
    EXPECT_EQ(t2.voices[5], 23);  // the last entry took its place
    ASSERT_EQ(t6.voice_count, 1);
    EXPECT_EQ(t6.voices[0], 21);
}

// Voices 0 and 1 match both track 0 and pitch 60. Voice 2 has the pitch but is on track 1, and
// voice 3 has the track but pitch 61. Note-off therefore needs both to match, and it releases
// duplicate notes together.
TEST_F(Synth, NoteOffReleasesEveryVoiceOfTrackAndPitch) {
    Instruments bank{};
    bank[0] = bank[1] = sine_instrument(8);
    init_synth(bank);
    synth_note_on(60, 128, 0);
    synth_note_on(60, 128, 0);
    synth_note_on(60, 128, 1);
    synth_note_on(61, 128, 0);
    synth_note_off(60, 0);
    EXPECT_TRUE(voice(0).released);
    EXPECT_TRUE(voice(1).released);
    EXPECT_FALSE(voice(2).released);
    EXPECT_FALSE(voice(3).released);
}

// Although the gain target is 0 from the start, the voice survives its first render with its level
// ramped to exactly 0. It is freed only during the second render.
TEST_F(Synth, FirstBlockAlwaysRendersAndSilentVoicesEnd) {
    Instruments bank{};
    bank[0] = sine_instrument();
    set_mod(bank[0], 0, 7, L::kVolume, 0);  // volume - 262 x pitch: gain exactly 0
    init_synth(bank);
    synth_note_on(100, 128, 0);
    render_block();
    EXPECT_NE(voice(0).instrument, nullptr);
    EXPECT_EQ(voice(0).level, 0.0f);
    render_block();
    EXPECT_EQ(voice(0).instrument, nullptr);
}

// A 7.8 ms attack plus a 7.8 ms decay reach the zero sustain at 15.6 ms, so five blocks (13.6 ms)
// leave the level above 0. A voice that is never released must still end once its gain hits 0,
// here within ten blocks (27.2 ms). The 50-block cap keeps a failing build from looping forever.
TEST_F(Synth, UnreleasedVoiceWithZeroSustainEndsAtZeroGain) {
    Instruments bank{};
    bank[0] = sine_instrument();
    bank[0][L::kEnvelope0 + 1] = 0;  // decay 7.8 ms
    bank[0][L::kEnvelope0 + 2] = 0;  // sustain 0
    init_synth(bank);
    synth_note_on(60, 128, 0);
    for (int b = 0; b < 5; ++b) render_block();  // 13.6 ms: still decaying
    EXPECT_NE(voice(0).instrument, nullptr);
    int blocks = 5;
    while (voice(0).instrument && blocks < 50) {
        render_block();
        ++blocks;
    }
    EXPECT_EQ(voice(0).instrument, nullptr);
    EXPECT_LT(blocks, 10);
}

// The ramp target is the envelope at the block's end: x = 2.72 / 7.8125 ≈ 0.348, and the attack's
// (t/A)² makes it ≈ 0.121. Each sample adds target/120, so the check repeats the same float
// additions and can compare exactly. The voice's stored level is the last sum. The right channel
// stays exactly 0 at this instrument's pan.
TEST_F(Synth, GainRampsLinearlyToTheTarget) {
    Instruments bank{};
    bank[0] = sine_instrument();
    init_synth(bank);
    synth_note_on(57, 128, 0);
    const auto out = render_block();
    // Target: gain 1 x the envelope at 2.72 ms of a 7.8 ms attack, reached by adding
    // target/120 per sample; the sine reads 10461/256 table steps per sample.
    const double x = (120.0 / 44100.0) / 0.0078125;
    const float target = static_cast<float>(x * x);
    const float step = target / 120.0f;
    const float* sine = wave_tables().sine.data();
    float g = 0.0f;
    for (uint32_t n = 0; n < kBlockFrames; ++n) {
        g += step;
        ASSERT_EQ(out[2 * n], g * sine[((n * 10461u) >> 8) & 4095]) << n;
        ASSERT_EQ(out[2 * n + 1], 0.0f);
    }
    EXPECT_EQ(voice(0).level, g);
    EXPECT_NEAR(g, target, 1e-6);
}

// Pan 0.2 leaves 0.8 on the left, so r/l = 0.2/0.8 = 0.25 wherever the left is nonzero. The long
// send carries twice the short one, so the two left echo buffers differ by a factor of 2 at any
// written sample; index 60 is one of them.
TEST_F(Synth, PanAndSendsSplitTheSignal) {
    Instruments bank{};
    bank[0] = sine_instrument();
    bank[0][L::kPan] = 51;         // 0.2 to the right
    bank[0][L::kShortSend] = 51;   // 0.2 to the short echo
    bank[0][L::kLongSend] = 102;   // 0.4 to the long echo
    init_synth(bank);
    synth_note_on(60, 128, 0);
    const auto out = render_block();
    bool any = false;
    for (int n = 0; n < kBlockFrames; ++n) {
        const float l = out[2 * n], r = out[2 * n + 1];
        if (l == 0.0f) continue;
        any = true;
        // Echo regions hold only this block's sends, which return in the same block.
        EXPECT_NEAR(r / l, 0.25f, 1e-5) << n;
    }
    EXPECT_TRUE(any);
    const EchoLine& long_left = synth_state().echoes[kLongLeft];
    const EchoLine& short_left = synth_state().echoes[kShortLeft];
    EXPECT_NEAR(long_left.buffer[60] / short_left.buffer[60], 2.0f, 1e-5);
}

TEST_F(Synth, ModulationByAgeLowersItsDestination) {
    // Source 8 (age) x amount(92) = -5.832 per second on the volume: after 50 blocks the
    // gain of that block is gain(128 - 5.832 x age before the block).
    Instruments bank{};
    bank[0] = bank[1] = sine_instrument();
    set_mod(bank[1], 3, 8, L::kVolume, 92);
    init_synth(bank);
    synth_note_on(60, 128, 0);
    synth_note_on(60, 128, 1);
    for (int b = 0; b < 50; ++b) render_block();
    // Volume moves gain by a doubling per 6 steps (conv_gain(134) = 2), so lowering it by 5.832 x
    // age divides the level by 2^(5.832 x age / 6). Age counts 49 blocks because block 50 uses the
    // age from before it.
    const double age = 49 * (120.0 / 44100.0);
    EXPECT_NEAR(voice(1).level / voice(0).level, std::exp2(-5.832 * age / 6.0), 1e-5);
}

// Source 200 and destination 250 are out of range, and at amount 255 either would change the level
// if it were used. Equal levels therefore show these slots contribute nothing.
TEST_F(Synth, ModulationSlotsOutOfRangeAddNothing) {
    Instruments bank{};
    bank[0] = bank[1] = sine_instrument();
    set_mod(bank[1], 0, 200, L::kVolume, 255);
    set_mod(bank[1], 1, 15, 250, 255);
    init_synth(bank);
    synth_note_on(60, 128, 0);
    synth_note_on(60, 128, 1);
    for (int b = 0; b < 5; ++b) render_block();
    EXPECT_EQ(voice(1).level, voice(0).level);
}

// An impulse of 1 at sample 7 of the first block is heard in that same block. It then repeats
// every delay samples, scaled by feedback once more each time. With delay 15300 over 48000
// samples, it lands at 7, 15307, 30607 and 45907 with 1, 0.5, 0.25 and 0.125, and every other
// sample is exactly 0.
TEST(SynthEcho, ImpulseRepeatsEveryDelayScaledByFeedback) {
    struct Case {
        int32_t delay;
        float feedback;
    };
    // A delay shorter than a block reads samples updated in the same pass.
    for (const Case c : {Case{4900, 0.75f}, Case{15300, 0.5f}, Case{50, 0.75f}}) {
        auto line = std::make_unique<EchoLine>();
        line->delay = c.delay;
        line->feedback = c.feedback;
        std::vector<float> heard;
        for (int b = 0; b < 400; ++b) {
            std::array<float, kBlockFrames> send{};
            if (b == 0) send[7] = 1.0f;
            // Each block is written, read back from the same region and only then advanced. This
            // is why a send returns in the block that wrote it.
            echo_write(*line, 0, send.data());
            const float* region = echo_region(*line, 0);
            heard.insert(heard.end(), region, region + kBlockFrames);
            echo_advance(*line, 1);
        }
        float expected = 1.0f;
        for (int n = 7; n < static_cast<int>(heard.size()); ++n) {
            if ((n - 7) % c.delay == 0) {
                ASSERT_EQ(heard[n], expected) << "delay " << c.delay << " sample " << n;
                expected *= c.feedback;
            } else {
                ASSERT_EQ(heard[n], 0.0f) << "delay " << c.delay << " sample " << n;
            }
        }
    }
}

// With the whole signal sent to the short echo and a 7.8 ms release, the voice ends within a few
// blocks. Yet 41 blocks later the output is still nonzero, so rendering keeps running the echoes
// after every voice has ended.
TEST_F(Synth, EchoesRingAfterTheVoicesEnd) {
    Instruments bank{};
    bank[0] = sine_instrument();
    bank[0][L::kShortSend] = 255;  // all into the short echo, nothing dry
    bank[0][L::kEnvelope0 + 4] = 0;
    init_synth(bank);
    synth_note_on(60, 128, 0);
    auto out = render_block();
    synth_note_off(60, 0);
    for (int b = 0; b < 200 && voice(0).instrument; ++b) render_block();
    EXPECT_EQ(voice(0).instrument, nullptr);
    for (int b = 0; b < 41; ++b) out = render_block();
    bool heard = false;
    for (float s : out) heard |= s != 0.0f;
    EXPECT_TRUE(heard);
}

}  // namespace
