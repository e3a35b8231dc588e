/*
 * Tests how the sequencer steps a song one tick at a time and which synthesizer voices it starts
 * and releases. The Sequencer fixture builds a song of sine instruments from per-track notes given
 * as pitch, start tick and duration, then resets the sequencer on it and initialises the
 * synthesizer. A second group runs the program's song to its end.
 */
#include "music_fixture.h"

#include "music/embedded_song.h"

namespace {

using namespace test_music;

class Sequencer : public MusicTest {
protected:
    void start(const Tracks& tracks, uint8_t polyphony = 8) {
        Instruments bank{};
        for (auto& d : bank) d = sine_instrument(polyphony);
        // The song bytes are kept in the fixture rather than a local, so they outlive start() for
        // the ticks that follow.
        bytes_ = make_song(bank, tracks);
        std::string error;
        const auto song = SongData::parse(bytes_, error);
        ASSERT_TRUE(song) << error;
        sequencer_reset(*song);
        synth_init();
    }
    static void ticks(int n) {
        for (int i = 0; i < n; ++i) sequencer_tick();
    }
    static int sounding() {
        int n = 0;
        for (const SynthVoice& v : synth_state().voices) n += v.instrument != nullptr;
        return n;
    }
    std::vector<uint8_t> bytes_;
};

TEST_F(Sequencer, ChordsStartTogetherInStreamOrder) {
    Tracks tracks;
    // The second and third notes share tick 192 and get voices 1 and 2 in the order listed.
    tracks[0] = {{59, 0, 191}, {59, 192, 191}, {74, 192, 47}};
    start(tracks);
    ticks(1);
    EXPECT_EQ(sounding(), 1);
    ticks(192);
    EXPECT_EQ(sequencer_state().tick, 193);
    ASSERT_EQ(synth_state().tracks[0].voice_count, 3);
    EXPECT_EQ(voice(1).pitch, 59.0f);
    EXPECT_EQ(voice(2).pitch, 74.0f);
    EXPECT_TRUE(voice(0).released);  // its note-off came at tick 191
    EXPECT_FALSE(voice(1).released);
}

TEST_F(Sequencer, NoteOffsComeBeforeNoteOnsOfTheSameTick) {
    Tracks tracks;
    // The first note's off and the second note's on both fall at tick 3; because the off is
    // handled first, it cannot release the new voice of the same pitch.
    tracks[2] = {{60, 0, 3}, {60, 3, 10}};
    start(tracks);
    ticks(4);
    EXPECT_TRUE(voice(0).released);
    EXPECT_FALSE(voice(1).released);
    EXPECT_EQ(voice(1).pitch, 60.0f);
    // Ticks 4 to 12 keep the note held; tick 13, which is 3 + 10, releases it.
    ticks(9);
    EXPECT_FALSE(voice(1).released);
    ticks(1);
    EXPECT_TRUE(voice(1).released);
}

TEST_F(Sequencer, ZeroDurationIsNeverReleased) {
    Tracks tracks;
    // The off is due at tick 5, its own start tick, and is queued after that tick's offs have run,
    // so it stays pending.
    tracks[0] = {{60, 5, 0}};
    start(tracks);
    ticks(50);
    EXPECT_NE(voice(0).instrument, nullptr);
    EXPECT_FALSE(voice(0).released);
    EXPECT_EQ(sequencer_state().pending_count, 1);  // its tick has passed
}

TEST_F(Sequencer, NoteOffReleasesANewerNoteOfTheSamePitch) {
    Tracks tracks;
    // At tick 10 the first note's off, matched by pitch, releases both voices, though the second
    // note would run until tick 104.
    tracks[0] = {{60, 0, 10}, {60, 4, 100}};
    start(tracks);
    ticks(11);
    EXPECT_TRUE(voice(0).released);
    EXPECT_TRUE(voice(1).released);
}

TEST_F(Sequencer, ThePendingListDropsThe257thNoteOff) {
    Tracks tracks;
    // Note i goes to track i % 16 at tick i / 16, so all 257 have started by tick 16 and none has
    // ended.
    for (int i = 0; i < 257; ++i) tracks[i % 16].push_back({i % 200, i / 16, 1000 + i});
    start(tracks);
    ticks(17);
    const SequencerState& s = sequencer_state();
    ASSERT_EQ(s.pending_count, 256);
    // Event 256 (track 0, the last to start) has no note-off.
    for (int i = 0; i < s.pending_count; ++i) EXPECT_NE(s.pending[i].tick, 16 + 1000 + 256);
}

TEST_F(Sequencer, NoteOffsFreeTheirEntries) {
    Tracks tracks;
    tracks[1] = {{50, 0, 2}, {51, 0, 4}, {52, 1, 2}};
    start(tracks);
    ticks(2);
    EXPECT_EQ(sequencer_state().pending_count, 3);
    ticks(2);  // ticks 2 and 3: the first and third end
    EXPECT_EQ(sequencer_state().pending_count, 1);
    // The surviving entry moves to index 0, so freed entries leave no gaps ahead of it.
    EXPECT_EQ(sequencer_state().pending[0].pitch, 51);
}

TEST_F(Sequencer, TracksWithoutEventsStayQuietAndUsedUpTracksAreSkipped) {
    Tracks tracks;
    tracks[3] = {{40, 0, 1}, {41, 300, 1}};
    start(tracks);
    ticks(301);
    EXPECT_EQ(sequencer_state().cursors[3].events_left, 0);
    for (int t = 0; t < kTracks; ++t) EXPECT_EQ(synth_state().tracks[t].voice_count, t == 3 ? 2 : 0);
    // A used-up track gains no voices: the two ended notes remain the only ones counted.
    ticks(1000);
    EXPECT_EQ(synth_state().tracks[3].voice_count, 2);
}

TEST_F(Sequencer, LongDeltasUseTheHighBytes) {
    Tracks tracks;
    // A start delta of 700 exceeds one byte; the note starts at tick 700, and its off is due at
    // 700 + 300.
    tracks[0] = {{60, 700, 300}};
    start(tracks);
    ticks(700);
    EXPECT_EQ(sounding(), 0);
    ticks(1);
    EXPECT_EQ(sounding(), 1);
    EXPECT_EQ(sequencer_state().pending[0].tick, 1000);
}

}  // namespace

namespace {

using test_music::MusicTest;
using EmbeddedSong = MusicTest;

TEST_F(EmbeddedSong, EveryTrackIsUsedUpAndEveryNoteReleased) {
    std::string error;
    const auto song = SongData::parse(embedded_song(), error);
    ASSERT_TRUE(song) << error;
    sequencer_reset(*song);
    synth_init();
    int events = 0, peak = 0;
    for (int t = 0; t < kTracks; ++t) events += song->events(t);
    EXPECT_EQ(events, 7750);
    const SequencerState& s = sequencer_state();
    for (int tick = 0; tick < kSongBlocks / kBlocksPerTick; ++tick) {
        sequencer_tick();
        peak = std::max(peak, s.pending_count);
        // Every cursor being used up at tick 7488 means that every note has started by then.
        if (tick != 7488) continue;
        for (int t = 0; t < kTracks; ++t) EXPECT_EQ(s.cursors[t].events_left, 0) << t;
    }
    // No note-off was dropped, and all were due within the song.
    EXPECT_LT(peak, kPendingLimit);
    EXPECT_EQ(s.pending_count, 0);
}

}  // namespace
