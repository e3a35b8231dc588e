/*
 * Checks the shared tables from wave_tables(). The sine is tested at quarter phases. The
 * band-limited family tables must equal, exactly, a direct single-precision sum of the harmonics
 * below 15750 Hz at each note's base frequency, which pins summation order and precision as well
 * as content. Mode 1 sums every harmonic at 0.5/i, mode 2 the odd ones at 0.5/i², and mode 3 the
 * odd ones at 0.5/i. Notes from 122 up have no harmonic under the limit and hold only zeros, and
 * table() picks a family table by clamped, truncated note, falling back to the sine for other
 * modes.
 */
#include "music/wave_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

// Direct sum of the harmonics below 15750 Hz at a table's base frequency, in
// increasing order, as single-precision products and sums.
std::vector<float> direct_table(int note, int step, bool square_amplitude) {
    const WaveTables& t = wave_tables();
    // The base frequency is rounded to float before use, so the harmonic count follows a
    // single-precision frequency.
    const double f = static_cast<float>(13.75 * std::exp2(note / 12.0));
    std::vector<float> table(kWaveLength, 0.0f);
    // At note 0 (13.75 Hz), i runs up to 1145, since 1146 x 13.75 = 15757.5 passes the limit. A
    // step of 2 keeps only the odd harmonics.
    for (int i = 1; i < 2048 && std::floor(i * f) <= 15750.0; i += step) {
        const float a = 0.5f / static_cast<float>(square_amplitude ? i * i : i);
        // Reading the sine at (i x k) mod length puts harmonic i at entry k.
        for (int k = 0; k < kWaveLength; ++k) table[k] += a * t.sine[(i * k) % kWaveLength];
    }
    return table;
}

TEST(WaveTables, SineEntriesAtChosenPhases) {
    const WaveTables& t = wave_tables();
    EXPECT_EQ(t.sine[0], 0.0f);
    EXPECT_NEAR(t.sine[1024], 1.0f, 1e-7);
    EXPECT_NEAR(t.sine[2048], 0.0f, 1e-6);
    EXPECT_NEAR(t.sine[3072], -1.0f, 1e-7);
    EXPECT_NEAR(t.sine[512], std::sqrt(0.5), 1e-7);
}

TEST(WaveTables, FamiliesHoldExactlyTheHarmonicsBelowTheLimit) {
    const WaveTables& t = wave_tables();
    struct Case {
        int mode, note, step;
        bool square;
    };
    // Note 0 (13.75 Hz) holds 1145 harmonics of the saw; note 121 only the fundamental.
    const Case cases[] = {{1, 0, 1, false}, {1, 60, 1, false}, {1, 121, 1, false},
                          {2, 0, 2, true},  {2, 90, 2, true},  {3, 30, 2, false}};
    for (const Case& c : cases) {
        const std::vector<float> expected = direct_table(c.note, c.step, c.square);
        const float* table = t.family_table(c.mode, c.note);
        for (int k = 0; k < kWaveLength; ++k)
            ASSERT_EQ(table[k], expected[k]) << "mode " << c.mode << " note " << c.note << " k " << k;
    }
}

// Note 121 is about 14918 Hz, under the limit, but note 122 is about 15805 Hz, so every table from
// 122 up holds only zeros. The check samples every 97th entry.
TEST(WaveTables, TopNotesAreSilentAndTheFundamentalLastsToNote121) {
    const WaveTables& t = wave_tables();
    for (int mode = 1; mode <= 3; ++mode) {
        for (int note = 122; note < kWaveNotes; ++note)
            for (int k = 0; k < kWaveLength; k += 97) ASSERT_EQ(t.family_table(mode, note)[k], 0.0f);
        // The lone fundamental at amplitude 0.5 equals exactly half the sine entry.
        EXPECT_EQ(t.family_table(mode, 121)[1024], 0.5f * t.sine[1024]);
    }
}

// Notes clamp into 0 to 127 and truncate, so 60.9 picks 60. Modes 0 and 4 get the sine table
// itself.
TEST(WaveTables, TableChoiceClampsTheNoteAndFallsBackToSine) {
    const WaveTables& t = wave_tables();
    EXPECT_EQ(t.table(1, -5.0), t.family_table(1, 0));
    EXPECT_EQ(t.table(2, 60.9), t.family_table(2, 60));
    EXPECT_EQ(t.table(3, 300.0), t.family_table(3, 127));
    EXPECT_EQ(t.table(0, 60.0), t.sine.data());
    EXPECT_EQ(t.table(4, 60.0), t.sine.data());
}

}  // namespace
