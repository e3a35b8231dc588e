/*
 * Plays compiled song bytes tick by tick. Each track cursor holds one read position per stream and
 * the absolute tick of its last event. A tick first releases the note-offs due now, then starts
 * each track's due notes, then advances. Each note-on queues its note-off at tick plus duration in
 * one fixed array shared by all tracks. With a call list, the calls are recorded instead of
 * sounded, which is how seek moves forward silently. sequencer_start must run before ticking.
 */
#include "music/sequencer.h"

#include "music/synth.h"

SequencerState& sequencer_state() {
    static SequencerState s;
    return s;
}

namespace {

void run_note_offs(SequencerState& s, std::vector<SequencerCall>* calls) {
    int i = 0;
    // Only entries due exactly now are released. A released entry is replaced by the last one, so
    // i is not advanced and the order is not kept.
    while (i < s.pending_count) {
        const PendingNoteOff entry = s.pending[i];
        if (entry.tick != s.tick) {
            ++i;
            continue;
        }
        if (calls) calls->push_back({entry.pitch, entry.track, false});
        else synth_note_off(entry.pitch, entry.track);
        s.pending[i] = s.pending[--s.pending_count];
    }
}

void run_note_ons(SequencerState& s, int track, std::vector<SequencerCall>* calls) {
    TrackCursor& c = s.cursors[track];
    while (c.events_left > 0) {
        const auto byte = [&](StreamKind k) { return static_cast<int32_t>(s.song[c.read[k]]); };
        // For example, a high byte of 1 and a low byte of 4 put the event 260 ticks after the
        // previous one. Deltas are unsigned, so a track's ticks never decrease.
        const int64_t tick = static_cast<int64_t>(c.previous_tick) +
                             256 * byte(kDeltaHighStream) + byte(kDeltaLowStream);
        // The first event that is not yet due stops the track, because the events after it are no
        // earlier.
        if (tick > s.tick) return;
        const int32_t duration = 256 * byte(kDurationHighStream) + byte(kDurationLowStream);
        const int pitch = byte(kPitchStream);
        if (calls) calls->push_back({static_cast<uint8_t>(pitch), static_cast<uint8_t>(track), true});
        else synth_note_on(pitch, 128, track);
        // A full list drops the newest note's note-off: it ends by envelope or stealing.
        if (s.pending_count < kPendingLimit)
            s.pending[s.pending_count++] = {static_cast<int32_t>(tick) + duration,
                                            static_cast<uint8_t>(track), static_cast<uint8_t>(pitch)};
        c.previous_tick = static_cast<int32_t>(tick);
        --c.events_left;
        // Each stream holds one byte per event, so all read positions advance together.
        for (size_t& r : c.read) ++r;
    }
}

}  // namespace

void sequencer_reset(const SongData& song) {
    synth_set_bank(song.instruments());
    sequencer_start(sequencer_state(), song);
}

void sequencer_start(SequencerState& s, const SongData& song) {
    s.reset();
    s.song = song.bytes();
    for (int t = 0; t < kTracks; ++t) {
        TrackCursor& c = s.cursors[t];
        c.events_left = song.events(t);
        for (int k = 0; k < kStreamKinds; ++k)
            c.read[k] = song.stream_start(static_cast<StreamKind>(k), t);
    }
}

void sequencer_tick() { sequencer_tick(sequencer_state()); }

void sequencer_tick(SequencerState& s, std::vector<SequencerCall>* calls) {
    run_note_offs(s, calls);
    for (int t = 0; t < kTracks; ++t) run_note_ons(s, t, calls);
    ++s.tick;
}

void sequencer_seek(SequencerState& s, int32_t tick) {
    std::vector<SequencerCall> calls;
    // Only moves forward; a tick at or before the current one leaves s unchanged.
    while (s.tick < tick) {
        calls.clear();
        sequencer_tick(s, &calls);
    }
}
