// The embedded song rendered whole: hardly any sample reaches full scale, every section
// is audible, and the channels differ.
#include "music/embedded_song.h"
#include "music/music.h"
#include "music/sequencer.h"
#include "music/synth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// Covers bars first_bar up to but not including end_bar. The section's RMS must be above
// min_rms_db and below -10 dB.
struct Section {
    const char* name;
    int first_bar, end_bar;
    double min_rms_db;  // relative to full scale (32000)
};

// The plan of the score; the ring-out after the last chord is quiet by design.
constexpr Section kSections[] = {
    {"intro", 0, 16, -34},      {"build-up", 16, 32, -26},   {"theme A", 32, 48, -22},
    {"theme B", 48, 64, -22},   {"breakdown", 64, 80, -30},  {"build-up 2", 80, 96, -27},
    {"climax A", 96, 112, -22}, {"climax B", 112, 128, -22}, {"reprise", 128, 144, -23},
    {"outro", 144, 160, -27},   {"ring-out", 160, 164, -60},
};

// Samples per bar, counting both interleaved channels. 92160 frames is 48 ticks of 16 blocks of
// 120 frames.
constexpr size_t kBarSamples = 2 * 92160;

// The result is 0 dB for a constant full-scale signal. A constant 3200 gives a ratio of 0.01, so
// -20 dB. The 1e-30 keeps log10 finite on silence. end must exceed first.
double rms_db(const std::vector<int16_t>& pcm, size_t first, size_t end) {
    double sum = 0;
    for (size_t i = first; i < end; ++i) sum += static_cast<double>(pcm[i]) * pcm[i];
    return 10 * std::log10(sum / static_cast<double>(end - first) / (32000.0 * 32000.0) + 1e-30);
}

TEST(EmbeddedSongLevels, LoudWithoutClippingAudibleEverywhereAndStereo) {
    // Clears the shared synth, sequencer and music state so that the render does not depend on
    // earlier tests in the process.
    synth_state().reset();
    sequencer_state().reset();
    music_state().reset();
    std::string error;
    const auto song = SongData::parse(embedded_song(), error);
    ASSERT_TRUE(song) << error;
    music_render_song(*song, {});
    const std::vector<int16_t>& pcm = music_pcm();
    ASSERT_EQ(pcm.size(), 164 * kBarSamples);

    size_t clipped = 0;
    double side = 0, total = 0;
    for (size_t i = 0; i < pcm.size(); i += 2) {
        // Full scale here is a magnitude of exactly 32000, counted per channel.
        clipped += (std::abs(pcm[i]) == 32000) + (std::abs(pcm[i + 1]) == 32000);
        // Identical channels add nothing to side. The ratio side / total must exceed 0.05 for the
        // channels to count as different.
        side += std::abs(pcm[i] - pcm[i + 1]);
        total += std::abs(pcm[i]) + std::abs(pcm[i + 1]);
    }
    EXPECT_LT(static_cast<double>(clipped) / static_cast<double>(pcm.size()), 1e-4)
        << clipped << " samples at full scale";
    EXPECT_GT(side / total, 0.05) << "left and right are nearly the same";

    for (const Section& s : kSections) {
        // Bar indices are scaled to interleaved sample indices. The ring-out, for example, spans
        // samples 160 * 184320 to 164 * 184320.
        const double db = rms_db(pcm, s.first_bar * kBarSamples, s.end_bar * kBarSamples);
        EXPECT_GT(db, s.min_rms_db) << s.name;
        EXPECT_LT(db, -10.0) << s.name << " is too loud";
    }
}

}  // namespace
