// The embedded song played through the real sequencer for the song's full length: every
// event starts, every note is released, and the pending note-offs stay small.
#include "music/embedded_song.h"
#include "music/music.h"
#include "music/sequencer.h"
#include "music/synth.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

int events_left() {
    int left = 0;
    for (const TrackCursor& c : sequencer_state().cursors) left += c.events_left;
    return left;
}

TEST(EmbeddedSongPlayback, EveryNoteStartsAndEndsWithinTheSong) {
    ASSERT_EQ(kSongBlocks / kBlocksPerTick, 164 * 48);  // 164 bars of 48 ticks
    synth_state().reset();
    sequencer_state().reset();
    std::string error;
    const auto song = SongData::parse(embedded_song(), error);
    ASSERT_TRUE(song) << error;
    sequencer_reset(*song);
    synth_init();

    int note_ons = 0, note_offs = 0, last_start = -1, peak = 0;
    for (int tick = 0; tick < kSongBlocks / kBlocksPerTick; ++tick) {
        const int left = events_left(), pending = sequencer_state().pending_count;
        sequencer_tick();
        const int started = left - events_left();
        note_ons += started;
        note_offs += pending + started - sequencer_state().pending_count;
        if (started) last_start = tick;
        peak = std::max(peak, sequencer_state().pending_count);
    }
    EXPECT_EQ(note_ons, 7750);
    EXPECT_EQ(note_offs, 7750);
    EXPECT_EQ(last_start, 7488);
    EXPECT_EQ(events_left(), 0);
    EXPECT_EQ(sequencer_state().pending_count, 0);
    EXPECT_EQ(peak, 18);
}

}  // namespace
