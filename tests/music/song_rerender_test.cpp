// Rendering again from the first change: the result is the full render of the changed
// song, byte for byte, whatever rings over the change (voices, echoes, noise).
#include "music/song_rerender.h"

#include "music_fixture.h"
#include "support/dense_song.h"

#include <algorithm>
#include <functional>

namespace {

using namespace test_music;

// Four tracks on the dense instruments (every unit type, noise, LFOs, both echoes): long
// notes that ring over the edits below, short ones around them.
struct Fixture {
    Instruments instruments;
    Tracks tracks;
    std::vector<uint8_t> bytes() const { return make_song(instruments, tracks); }
};

// Near the song's end, so that the renders from the changes are short.
constexpr int32_t kStart = 6600;

Fixture fixture() {
    Fixture f;
    for (int t = 0; t < kTracks; ++t) {
        f.instruments[t] = dense::dense_instrument(t);
        f.instruments[t][synth_layout::kEnvelope0 + 4] = 60;  // released notes fade within a second
    }
    for (int t = 0; t < 4; ++t)
        for (int32_t tick = 12 * t; tick < 600; tick += 60)
            f.tracks[t].push_back({40 + 5 * t + tick % 7, kStart + tick, tick % 120 == 0 ? 150 : 20});
    std::erase_if(f.tracks[3], [](const SongNote& n) { return n.tick < kStart + 400; });  // track 3 enters late
    return f;
}

std::vector<int16_t> full_render(const std::vector<uint8_t>& bytes) {
    std::string error;
    music_render_song(*SongData::parse(bytes, error), nullptr);
    return music_pcm();
}

struct Edit {
    const char* what;
    std::function<void(Fixture&)> apply;
    int32_t first_difference;
};

const Edit kEdits[] = {
    {"nothing", [](Fixture&) {}, kSongTicks},
    {"a pitch", [](Fixture& f) { f.tracks[1][8].pitch += 3; }, kStart + 492},
    {"a note-off later", [](Fixture& f) { f.tracks[0][4].duration += 9; }, kStart + 390},
    {"a note removed", [](Fixture& f) { f.tracks[2].erase(f.tracks[2].begin() + 8); }, kStart + 504},
    {"a note added", [](Fixture& f) { f.tracks[5].push_back({60, kStart + 550, 30}); }, kStart + 550},
    {"the instrument of a late track", [](Fixture& f) { f.instruments[3][synth_layout::kVolume] = 90; },
     kStart + 456},
    {"an instrument no track plays", [](Fixture& f) { f.instruments[9][synth_layout::kPan] = 3; }, kSongTicks},
};

class SongRerender : public MusicTest {
protected:
    void SetUp() override {
        MusicTest::SetUp();
        music_keep_checkpoints(true);
    }
};

TEST_F(SongRerender, TheFirstDifferenceIsTheFirstTickThatSoundsOtherwise) {
    const Fixture base = fixture();
    std::string error;
    const std::vector<uint8_t> before = base.bytes();
    for (const Edit& e : kEdits) {
        Fixture changed = base;
        e.apply(changed);
        const std::vector<uint8_t> after = changed.bytes();
        EXPECT_EQ(song_first_difference(*SongData::parse(before, error), *SongData::parse(after, error)),
                  e.first_difference)
            << e.what;
    }
}

constexpr int16_t kUntouched = 0x5555;

// The PCM from the bar of `tick` on is `expected`'s; before it, nothing was written.
void expect_rendered_from(int32_t tick, const std::vector<int16_t>& expected, const char* what) {
    const size_t from = std::min<size_t>(size_t(tick / kCheckpointTicks * kCheckpointTicks) * kBlocksPerTick *
                                             kBlockFrames * 2, expected.size());
    const std::vector<int16_t>& pcm = music_pcm();
    EXPECT_TRUE(std::all_of(pcm.begin(), pcm.begin() + ptrdiff_t(from), [](int16_t s) { return s == kUntouched; }))
        << what;
    EXPECT_TRUE(std::equal(pcm.begin() + ptrdiff_t(from), pcm.end(), expected.begin() + ptrdiff_t(from))) << what;
}

void mark_untouched() { std::fill(music_pcm().begin(), music_pcm().end(), kUntouched); }

// Each edit is made to the fixture and then undone: both renders are checked.
TEST_F(SongRerender, RenderingFromTheChangeGivesTheFullRenderOfTheChangedSong) {
    const Fixture base = fixture();
    const std::vector<int16_t> base_pcm = full_render(base.bytes());
    std::vector<std::vector<int16_t>> expected;
    for (const Edit& e : kEdits) {
        Fixture changed = base;
        e.apply(changed);
        expected.push_back(e.first_difference < kSongTicks ? full_render(changed.bytes()) : base_pcm);
    }
    full_render(base.bytes());
    ASSERT_EQ(music_checkpoint_count(), size_t(kSongTicks / kCheckpointTicks));
    for (size_t i = 0; i < std::size(kEdits); ++i) {
        const Edit& e = kEdits[i];
        Fixture changed = base;
        e.apply(changed);
        std::string error;
        for (const Fixture* song : {static_cast<const Fixture*>(&changed), &base}) {
            mark_untouched();
            ASSERT_TRUE(music_song_changed(song->bytes(), error)) << error;
            music_rerender_wait();
            EXPECT_EQ(music_rendered_ticks(), kSongTicks) << e.what;
            expect_rendered_from(e.first_difference, song == &base ? base_pcm : expected[i], e.what);
            EXPECT_EQ(music_state().own_song, song->bytes()) << e.what;
        }
    }
}

// Edits come faster than a render: each stops the one before, and the next starts from the
// earlier change.
TEST_F(SongRerender, AnEditDuringARenderRendersFromTheEarlierChange) {
    Fixture first = fixture(), second = first;
    kEdits[4].apply(first);   // tick 550 of the fixture
    kEdits[4].apply(second);
    kEdits[2].apply(second);  // and tick 390
    const std::vector<int16_t> expected = full_render(second.bytes());
    full_render(fixture().bytes());
    mark_untouched();
    std::string error;
    ASSERT_TRUE(music_song_changed(first.bytes(), error));
    ASSERT_TRUE(music_song_changed(second.bytes(), error));
    music_rerender_wait();
    expect_rendered_from(kStart + 390, expected, "two edits");
}

TEST_F(SongRerender, WithoutCheckpointsTheWholeSongIsRendered) {
    const Fixture f = fixture();
    const std::vector<int16_t> expected = full_render(f.bytes());
    music_rerender_stop();  // as after a song read from a WAV file: nothing kept
    mark_untouched();
    std::string error;
    ASSERT_TRUE(music_song_changed(f.bytes(), error));
    music_rerender_wait();
    expect_rendered_from(0, expected, "no checkpoints");
}

TEST_F(SongRerender, BytesThatAreNoSongChangeNothing) {
    const Fixture f = fixture();
    full_render(f.bytes());
    std::string error;
    const std::vector<uint8_t> broken(10, 0);
    EXPECT_FALSE(music_song_changed(broken, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(music_rendered_ticks(), kSongTicks);
    EXPECT_TRUE(music_state().own_song.empty());
}

}  // namespace
