// The loop that renders a song's blocks into PCM, shared by the full render and the
// background renders after an edit. The calling thread's synthesizer and the sequencer
// given stand at the start of the first block's tick.
#pragma once
#include "music/music.h"
#include "music/sequencer.h"

#include <atomic>

class WorkerPair;

struct SongRenderTarget {
    // The whole song's PCM. Written sample by sample through atomic stores, so that the
    // audio output may read it meanwhile.
    int16_t* pcm = nullptr;
    const ProgressFn* progress = nullptr;        // the share done, every 100 blocks
    WorkerPair* helper = nullptr;                // a second thread, if any
    bool automatic = false;                      // the helper helps only while it pays
    // When set, called at every kCheckpointTicks-th tick before its note events (with
    // checkpoint_context), on the rendering thread.
    void (*checkpoint)(void* context, int32_t tick) = nullptr;
    void* checkpoint_context = nullptr;
    const std::atomic<bool>* stop = nullptr;     // checked at every tick
    std::atomic<int32_t>* done_ticks = nullptr;  // the ticks rendered so far
};

// Renders blocks [first, last) (first on a tick); stops early at a tick when `stop` is set.
void render_song_blocks(SequencerState& sequencer, int32_t first, int32_t last, const SongRenderTarget& target);
