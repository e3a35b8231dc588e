// The sequencer: walks each track's event streams in ticks of 16 blocks, starts notes on
// the synthesizer and stops each at its note-off tick.
#pragma once
#include "music/song_data.h"

#include <array>
#include <cstddef>
#include <cstdint>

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
