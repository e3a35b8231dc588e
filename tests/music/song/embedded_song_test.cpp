// The embedded song, read straight from its bytes: layout, instrument 0, the event counts,
// the openings of tracks 0 and 1, pitch range, timing and how the performance ends.
#include "music/embedded_song.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

namespace {

// The song opens with 16 instrument definitions of 137 bytes each, 2192 bytes in all. The
// directory follows them.
constexpr int kTracks = 16;
constexpr int kInstrumentBytes = 137;
constexpr size_t kTable = kTracks * kInstrumentBytes;
// 5 stream kinds times 16 tracks, each entry being a 4-byte count and a 4-byte offset.
constexpr size_t kDirectory = 80 * 8;
constexpr int kSongTicks = 164 * 48;  // 125952 blocks of 120 frames, a tick every 16

// tick is absolute, summed from the per-event deltas.
struct Event {
    int tick, pitch, duration;
};

// Little-endian. The top byte is widened to uint32_t before shifting into bit 31, and converting
// back to int lets such values come out negative.
int read32(std::span<const uint8_t> b, size_t at) {
    return static_cast<int>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                            static_cast<uint32_t>(b[at + 3]) << 24);
}

// Entry 16 * kind + track of the directory: {count, offset from the directory's start}.
std::pair<int, int> entry(int kind, int track) {
    const auto song = embedded_song();
    // Kind 1 of track 5, for example, is the 21st entry, at kTable + 168.
    const size_t at = kTable + 8 * (16 * kind + track);
    return {read32(song, at), read32(song, at + 4)};
}

// The streams read as kind 0 pitch, 1 delta low, 2 duration low, 3 delta high and 4 duration high.
// Offsets count from the directory's start, which is kTable. Kind 0's count is taken for every
// stream.
std::vector<Event> track_events(int track) {
    const auto song = embedded_song();
    std::array<const uint8_t*, 5> stream{};
    for (int kind = 0; kind < 5; ++kind)
        stream[kind] = song.data() + kTable + entry(kind, track).second;
    std::vector<Event> events;
    int tick = 0;
    for (int e = 0; e < entry(0, track).first; ++e) {
        // Delta low 64 and delta high 2 give 576 ticks. Because deltas accumulate, events within a
        // track come in non-decreasing tick order.
        tick += stream[3][e] << 8 | stream[1][e];
        events.push_back({tick, stream[0][e], stream[4][e] << 8 | stream[2][e]});
    }
    return events;
}

// Tracks are appended one after another, so the result is ordered only within each track.
std::vector<Event> all_events() {
    std::vector<Event> all;
    for (int t = 0; t < kTracks; ++t) {
        const auto events = track_events(t);
        all.insert(all.end(), events.begin(), events.end());
    }
    return all;
}

// The file holds the table, the directory and then exactly one byte per event in each of the five
// streams, packed kind by kind and track by track with no gaps.
TEST(EmbeddedSong, StreamsAreStoredKindByKindAfterTheDirectory) {
    const auto song = embedded_song();
    int events = 0;
    for (int t = 0; t < kTracks; ++t) events += entry(0, t).first;
    ASSERT_EQ(song.size(), kTable + kDirectory + 5 * static_cast<size_t>(events));
    int offset = static_cast<int>(kDirectory);
    for (int kind = 0; kind < 5; ++kind)
        for (int t = 0; t < kTracks; ++t) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " track " << t);
            EXPECT_EQ(entry(kind, t).first, entry(0, t).first);
            EXPECT_EQ(entry(kind, t).second, offset);
            // Advancing by kind 0's count is valid because the check above makes every kind's
            // count equal to it.
            offset += entry(0, t).first;
        }
    // 640 equals kDirectory, so the first stream begins right after the directory.
    EXPECT_EQ(entry(0, 0).second, 640);
}

// Compares the first 137 bytes of the song, which are exactly instrument 0's definition.
TEST(EmbeddedSong, InstrumentZeroIsTheOpeningDrone) {
    const std::array<uint8_t, kInstrumentBytes> expected = {
        1, 0, 0, 1, 92, 142, 162, 124,   // table oscillator, saw
        1, 0, 0, 1, 92, 115, 0, 124,     // table oscillator, saw
        5, 0, 0, 0, 182, 128, 37, 118,   // noise resonator
        0, 0, 0, 0, 0, 0, 0, 0,          //
        6, 0, 0, 0, 165, 27, 255, 0,     // ladder low-pass
        6, 0, 0, 2, 154, 211, 255, 0,    // resonator
        0, 0, 0, 0, 0, 0, 0, 0,          //
        0, 0, 0, 0, 0, 0, 0, 0,          //
        117, 128, 138, 0,                // volume, pan, short and long echo sends
        53, 84, 146, 208, 67,            // envelope 0
        90, 255, 254, 255, 0,            // envelope 1
        0,                               // reserved
        0, 138, 0, 255,                  // LFO 0
        0,                               // reserved
        0, 0, 0, 0,                      // LFO 1
        8, 36, 92, 8, 44, 94,            // age lowers both filter cutoffs
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        4};                              // polyphony
    const auto song = embedded_song();
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), song.begin()));
}

TEST(EmbeddedSong, EveryPlayingTrackHasASoundingInstrument) {
    const auto song = embedded_song();
    for (int t = 0; t < kTracks; ++t) {
        // Tracks with no events may have any instrument and are skipped.
        if (entry(0, t).first == 0) continue;
        const uint8_t* def = song.data() + t * kInstrumentBytes;
        int units = 0;
        for (int slot = 0; slot < 8; ++slot)
            units += def[8 * slot] == 1 || def[8 * slot] == 3 || def[8 * slot] == 5;
        EXPECT_GT(units, 0) << "instrument " << t << " has no sound source";
        // Byte 136 is the polyphony byte, as labelled in instrument 0's listing above; it must be
        // 1 to 8.
        EXPECT_GE(def[136], 1) << "instrument " << t;
        EXPECT_LE(def[136], 8) << "instrument " << t;
    }
}

TEST(EmbeddedSong, EventCountsPerTrack) {
    const std::array<int, kTracks> counts = {249, 728, 544, 352, 960, 708, 42, 128,
                                             412, 1344, 703, 156, 800, 240, 384, 0};
    int total = 0;
    for (int t = 0; t < kTracks; ++t) {
        EXPECT_EQ(entry(0, t).first, counts[t]) << "track " << t;
        total += entry(0, t).first;
    }
    // The same total the playback test expects from the sequencer.
    EXPECT_EQ(total, 7750);
}

TEST(EmbeddedSong, PitchesAndTiming) {
    const auto all = all_events();
    const auto [low, high] = std::minmax_element(
        all.begin(), all.end(), [](const Event& a, const Event& b) { return a.pitch < b.pitch; });
    EXPECT_EQ(low->pitch, 43);
    EXPECT_EQ(high->pitch, 90);

    int followed = 0, one_short = 0;
    for (int t = 0; t < kTracks; ++t) {
        const auto events = track_events(t);
        for (size_t e = 0; e < events.size(); ++e) {
            // Every onset falls on a multiple of 3 ticks.
            EXPECT_EQ(events[e].tick % 3, 0) << "track " << t << " event " << e;
            EXPECT_GT(events[e].duration, 0) << "track " << t << " event " << e;
            // Only pairs where the next event starts later are counted, so notes of a chord
            // starting on the same tick are skipped.
            if (e + 1 < events.size() && events[e + 1].tick > events[e].tick) {
                ++followed;
                // Track 0's first note, at tick 0 lasting 191 ticks with the next note at 192,
                // counts here.
                one_short += events[e].duration == events[e + 1].tick - events[e].tick - 1;
            }
        }
    }
    // "Often": a good share of notes end one tick before the next one starts.
    EXPECT_GT(one_short * 3, followed) << one_short << " of " << followed;
}

TEST(EmbeddedSong, TrackZeroOpensWithTheBareB) {
    const auto events = track_events(0);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[0].tick, 0);
    EXPECT_EQ(events[0].pitch, 59);
    EXPECT_EQ(events[0].duration, 191);
    EXPECT_EQ(events[1].tick, 192);
    EXPECT_EQ(events[1].pitch, 59);
    EXPECT_EQ(events[1].duration, 191);
    // Two notes start together at tick 192. The first note's duration of 191 ends it one tick
    // before them.
    EXPECT_EQ(events[2].tick, 192);
    EXPECT_EQ(events[2].pitch, 74);
    EXPECT_EQ(events[2].duration, 47);
}

TEST(EmbeddedSong, TrackOneEntersWithTheDottedPulse) {
    const auto events = track_events(1);
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(events[0].tick, 576);
    EXPECT_EQ(events[0].pitch, 47);
    EXPECT_EQ(events[0].duration, 8);
    for (size_t e = 1; e < 5; ++e) {
        SCOPED_TRACE(testing::Message() << "event " << e);
        // Events are spaced 9 ticks apart: 585, 594, 603, 612.
        EXPECT_EQ(events[e].tick, 576 + 9 * static_cast<int>(e));
        EXPECT_EQ(events[e].pitch, 47);
        EXPECT_EQ(events[e].duration, 2);
    }
}

// Replays the sequencer's bookkeeping: per tick, note-offs due now leave the pending list,
// then the tick's notes join it (while it has room).
TEST(EmbeddedSong, PerformanceEndsInsideTheSong) {
    auto all = all_events();
    // A stable sort keeps each track's own order among events on the same tick.
    std::stable_sort(all.begin(), all.end(),
                     [](const Event& a, const Event& b) { return a.tick < b.tick; });
    // 7488 is the start of bar 156.
    EXPECT_EQ(all.back().tick, 7488);

    std::vector<int> pending;
    size_t next = 0, peak = 0;
    int note_offs = 0;
    for (int now = 0; now < kSongTicks; ++now) {
        // Removes every note-off due at this tick and counts them. It runs before the tick's new
        // notes are added, so a note ending and a note starting on the same tick never overlap.
        note_offs += static_cast<int>(std::erase(pending, now));
        for (; next < all.size() && all[next].tick == now; ++next)
            if (pending.size() < 256) pending.push_back(now + all[next].duration);
        peak = std::max(peak, pending.size());
    }
    EXPECT_EQ(next, all.size());
    EXPECT_EQ(note_offs, 7750);
    // Together with note_offs equal to 7750, this shows that every note ends before the song's
    // last tick. The peak of 18 shows the 256 limit is never reached.
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(peak, 18u);
}

}  // namespace
