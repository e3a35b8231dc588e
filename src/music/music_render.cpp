/*
 * Renders a song into the PCM buffer. music_render_song silences everything past the requested
 * blocks, resets the sequencer and the synthesizer, picks one or two threads and hands a
 * SongRenderTarget to render_song_blocks. That loop advances the sequencer once per tick and
 * renders runs of blocks. A frame sink turns each finished block into 16-bit samples with
 * music_sample. When the song_rendered hook is set and the whole song is rendered, checkpoints
 * taken every kCheckpointTicks ticks go to that hook with the song's bytes.
 */
#include "music/music.h"

#include "music/song_render.h"
#include "music/synth.h"
#include "music/thread_choice.h"
#include "platform/thread/worker_pair.h"

#include <algorithm>
#include <optional>
#include <thread>

int16_t music_sample(float x) {
    // Only NaN compares unequal to itself. Examples: 0.5 gives 8000, 3.0 clamps to 2 and gives
    // 32000, and -0.00005 gives -0.8, which truncates to 0.
    if (x != x) return 0;  // not a number: silence rather than an undefined conversion
    const float clamped = std::clamp(x, -2.0f, 2.0f);
    return static_cast<int16_t>(static_cast<int32_t>(clamped * 16000.0f));
}

// Blocks [first, last) are written at target.pcm plus their own frame offset, so a render that
// resumes mid-song writes only its part. done_ticks counts the ticks whose blocks are finished,
// for readers on other threads.
void render_song_blocks(SequencerState& sequencer, int32_t first, int32_t last, const SongRenderTarget& target) {
    ThreadChoice choice(target.helper, target.automatic);
    WorkerPair* chunk_helper = nullptr;
    // Runs of blocks end at each tick (notes start there) and progress report; the thread
    // that finishes frames turns them into PCM.
    struct Run {
        // Runs never cross a tick boundary, so one tick's worth of stereo blocks is the most a run
        // can need.
        alignas(64) float out[kBlocksPerTick * 2 * kBlockFrames];
        int16_t* pcm;
    } run;
    // The sink gets a block's index within the current run. The stores are atomic because the
    // output may read the same samples while this render writes them.
    const FrameSink sink{[](void* context, int block) {
                             Run& r = *static_cast<Run*>(context);
                             const int at = block * 2 * kBlockFrames;
                             for (int n = at; n < at + 2 * kBlockFrames; ++n)
                                 std::atomic_ref(r.pcm[n]).store(music_sample(r.out[n]), std::memory_order_relaxed);
                         },
                         &run};
    // A render that starts off a multiple of kProgressBlocks still reports progress and picks its
    // helper before the first run.
    bool first_chunk = true;
    for (int32_t i = first; i < last;) {
        if (i % kBlocksPerTick == 0) {
            const int32_t tick = i / kBlocksPerTick;
            if (target.done_ticks) target.done_ticks->store(tick, std::memory_order_release);
            // Stop is checked only at tick boundaries. Returning here skips the final done_ticks
            // store, so done_ticks stays at the tick just stored.
            if (target.stop && target.stop->load(std::memory_order_relaxed)) return;
            // The checkpoint is taken before sequencer_tick, so it holds the state from before
            // this tick's note events.
            if (target.checkpoints && tick % kCheckpointTicks == 0) target.checkpoints->push_back(synth_checkpoint(tick));
            sequencer_tick(sequencer);
        }
        if (i % kProgressBlocks == 0 || first_chunk) {
            if (target.progress && *target.progress) (*target.progress)(static_cast<double>(i - first) / (last - first));
            chunk_helper = choice.next_chunk(ThreadChoice::Clock::now());
            first_chunk = false;
        }
        // A run ends at whichever comes first: the end, the next tick or the next multiple of 100.
        // For example, from block 96 it ends at 100 at the latest.
        const int32_t next = std::min({last, (i / kBlocksPerTick + 1) * kBlocksPerTick,
                                       (i / kProgressBlocks + 1) * kProgressBlocks});
        run.pcm = target.pcm + static_cast<size_t>(i) * 2 * kBlockFrames;
        synth_render_blocks(run.out, next - i, chunk_helper, &sink);
        i = next;
    }
    // Rounds up: a last tick that is only partly rendered counts as done.
    if (target.done_ticks) target.done_ticks->store((last + kBlocksPerTick - 1) / kBlocksPerTick, std::memory_order_release);
}

void music_render_song(const SongData& song, const ProgressFn& progress, int32_t blocks, int threads) {
    music_stop_background_render();
    std::vector<int16_t>& pcm = music_pcm();
    // A negative count renders nothing and silences the whole buffer; a count above the song's
    // length is cut to the song.
    blocks = std::clamp(blocks, 0, kSongBlocks);
    std::fill(pcm.begin() + static_cast<ptrdiff_t>(blocks) * 2 * kBlockFrames, pcm.end(), int16_t{0});
    sequencer_reset(song);
    synth_init();
    const bool automatic = threads == kRenderThreadsAuto;
    if (automatic) threads = std::thread::hardware_concurrency() >= 2 ? 2 : 1;
    std::optional<WorkerPair> helper;
    if (threads >= 2 && blocks > 0) {
        helper.emplace();
        if (!helper->running()) helper.reset();  // no thread to be had: one thread renders the same
    }
    const auto rendered = music_part_hooks().song_rendered;
    // Only full-length renders hand their checkpoints on; a shorter render would leave later bars
    // without one.
    const bool keep = rendered && blocks == kSongBlocks;
    std::vector<SynthCheckpoint> checkpoints;
    SongRenderTarget target{pcm.data(), &progress, helper ? &*helper : nullptr, automatic};
    if (keep) target.checkpoints = &checkpoints;
    render_song_blocks(sequencer_state(), 0, blocks, target);
    if (keep) rendered(song.bytes(), std::move(checkpoints));
}
