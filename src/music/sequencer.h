// The sequencer: walks each track's event streams in ticks of 16 blocks, starts notes on
// the synthesizer and stops each at its note-off tick.
#pragma once
#include "music/song_data.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

struct TrackCursor {
    int32_t events_left;
    int32_t previous_tick;
    std::array<size_t, kStreamKinds> read;  // absolute byte index in each stream
};

struct PendingNoteOff {
    int32_t tick;
    uint8_t track;
    uint8_t pitch;
};

constexpr int kPendingLimit = 256;
constexpr int kBlocksPerTick = 16;

struct SequencerState {
    std::span<const uint8_t> song;
    std::array<TrackCursor, kTracks> cursors;
    std::array<PendingNoteOff, kPendingLimit> pending;
    int32_t pending_count;
    int32_t tick;

    void reset() { *this = SequencerState{}; }
};

SequencerState& sequencer_state();

// Points the synthesizer's bank at the song's instruments, sets every track cursor to its
// streams, empties the pending note-offs and starts at tick 0. Call synth_init after it.
void sequencer_reset(const SongData& song);
// Processes one tick: the due note-offs, then the due note-ons of tracks 0..15.
void sequencer_tick();

// The same on a sequencer of one's own (a background render's, or one that only looks).
// sequencer_start leaves the synthesizer's bank alone.
void sequencer_start(SequencerState& s, const SongData& song);
// One synthesizer call of a tick: note-on (velocity 128) or note-off of pitch on track.
struct SequencerCall {
    uint8_t pitch;
    uint8_t track;
    bool on;
    bool operator==(const SequencerCall&) const = default;
};
// Processes one tick of `s` on the calling thread's synthesizer; with `calls`, it sounds
// nothing and appends the calls it would make instead.
void sequencer_tick(SequencerState& s, std::vector<SequencerCall>* calls = nullptr);
// Moves `s` on to the start of `tick` without sounding: the cursors and pending note-offs
// are as if the ticks before had been played.
void sequencer_seek(SequencerState& s, int32_t tick);
