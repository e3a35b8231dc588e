#include "music_fixture.h"

namespace {

using namespace test_music;

// A device whose play position the test sets.
class FakeDevice final : public audio::AudioOut {
public:
    explicit FakeDevice(uint64_t* played) : played_(played) {}
    void start(std::span<const std::byte> ring) override { ring_size = ring.size(); }
    uint64_t bytes_played() const override { return *played_; }
    size_t ring_size = 0;

private:
    uint64_t* played_;
};

class Output : public MusicTest {
protected:
    void SetUp() override {
        MusicTest::SetUp();
        // Every frame of the song holds its own index (mod 2^15) on the left.
        std::vector<int16_t>& pcm = music_pcm();
        for (size_t f = 0; f < pcm.size() / 2; ++f) pcm[2 * f] = static_cast<int16_t>(f & 0x7FFF);
        music_open_output(std::make_unique<FakeDevice>(&played_));
    }
    // Moves the device to ring frame `frame` of loop `loop`.
    void play_to(uint64_t loop, uint64_t frame) { played_ = (loop * kRingFrames + frame) * 4; }
    static int16_t ring_left(int frame) { return music_state().ring[2 * frame]; }
    uint64_t played_ = 0;
};

TEST_F(Output, OpensSilentOverTheWholeRing) {
    EXPECT_EQ(music_state().next_ring_block, 0);
    for (int16_t s : music_state().ring) ASSERT_EQ(s, 0);
    EXPECT_FALSE(music_state().playing);
    EXPECT_EQ(music_time(), 0.0f);
}

TEST_F(Output, RefillsTheBlocksThePlayCursorHasPassed) {
    music_play_from(300);  // bar 75
    EXPECT_EQ(music_state().position, 6912000);
    play_to(0, 5 * 120 + 7);  // within block 5
    music_update_output();
    EXPECT_EQ(music_state().next_ring_block, 5);
    EXPECT_EQ(music_state().position, 6912000 + 5 * 120);
    EXPECT_EQ(ring_left(0), static_cast<int16_t>(6912000 & 0x7FFF));
    EXPECT_EQ(ring_left(4 * 120 + 119), static_cast<int16_t>((6912000 + 599) & 0x7FFF));
    EXPECT_EQ(ring_left(5 * 120), 0);  // not yet passed

    // The cursor wraps: the next loop's block 2 refills blocks 5..199 and 0..1.
    play_to(1, 2 * 120);
    music_update_output();
    EXPECT_EQ(music_state().next_ring_block, 2);
    EXPECT_EQ(music_state().position, 6912000 + 202 * 120);
    EXPECT_EQ(ring_left(1 * 120), static_cast<int16_t>((6912000 + 201 * 120) & 0x7FFF));
}

TEST_F(Output, MusicTimeFollowsWhatIsHeard) {
    music_play_from(8);
    // Right after the start, a whole ring of silence is still queued ahead of the song.
    EXPECT_FLOAT_EQ(music_time(), (8 * 23040 - 24000) / 23040.0f);
    play_to(0, 1000);
    music_update_output();
    EXPECT_FLOAT_EQ(music_time(), (8 * 23040 - 24000 + 1000) / 23040.0f);
    // One ring later the first copied frame is being heard: the cursor sits on a block
    // boundary with every block refilled, so the whole ring counts as queued.
    play_to(1, 0);
    music_update_output();
    EXPECT_FLOAT_EQ(music_time(), 8.0f);
    play_to(1, 23040 / 2);
    EXPECT_FLOAT_EQ(music_time(), 8.5f);
    music_stop();
    EXPECT_EQ(music_time(), 0.0f);
}

TEST_F(Output, StartingBeyondTheSongStopsAtTheFirstRefill) {
    music_play_from(164 * 4);
    EXPECT_TRUE(music_state().playing);
    play_to(0, 120);
    music_update_output();
    EXPECT_FALSE(music_state().playing);
    EXPECT_EQ(music_time(), 0.0f);
    for (int f = 0; f < 120; ++f) ASSERT_EQ(ring_left(f), 0);
}

TEST_F(Output, PlaysToTheEndThenStops) {
    music_play_from(655);  // the last beat: 192 blocks
    play_to(0, 199 * 120);
    music_update_output();
    EXPECT_FALSE(music_state().playing);
    EXPECT_EQ(music_state().position, kSongFrames);
    EXPECT_EQ(ring_left(191 * 120 + 119), static_cast<int16_t>((kSongFrames - 1) & 0x7FFF));
    EXPECT_EQ(ring_left(192 * 120), 0);
    EXPECT_EQ(music_time(), 0.0f);
}

TEST_F(Output, OutOfRangeStartsAreSafe) {
    music_play_from(-5);
    EXPECT_EQ(music_state().position, 0);
    music_play_from(65535 * 4);  // far past the end, without overflow
    EXPECT_EQ(music_state().position, kSongFrames);
    play_to(0, 120);
    music_update_output();
    EXPECT_FALSE(music_state().playing);
}

}  // namespace
