#include "music/song_rerender.h"

#include "music/music.h"
#include "music/song_render.h"
#include "music/synth.h"
#include "music/wave_tables.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <system_error>
#include <thread>

namespace {

// A render of the song from a checkpoint on, on a thread and synthesizer of its own.
struct RerenderJob {
    std::vector<uint8_t> song;
    std::optional<SynthCheckpoint> start;  // none: from the song's start
    int32_t start_tick = 0;
    int16_t* pcm = nullptr;
    std::vector<SynthCheckpoint> checkpoints;  // taken on the way
    bool failed = false;                       // memory ran out
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<int32_t> done_ticks{0};
    std::thread thread;
};

struct RerenderState {
    std::optional<std::vector<uint8_t>> song;        // what the PCM and the checkpoints are of
    std::map<int32_t, SynthCheckpoint> checkpoints;  // by tick
    int32_t rendered_ticks = 0;                      // the PCM before this tick is the song's
    std::unique_ptr<RerenderJob> job;

    // The music layer reaches the background render through its hooks from now on.
    RerenderState() {
        MusicPartHooks& hooks = music_part_hooks();
        hooks.rerender_stop = music_rerender_stop;
        hooks.rerender_poll = music_rerender_poll;
    }
    ~RerenderState() {
        if (job) {
            job->stop = true;
            job->thread.join();
        }
    }
};

RerenderState& rerender() {
    // The PCM the job writes lives in the music state: made first, so that it goes last.
    music_state();
    static RerenderState s;
    return s;
}

void run_job(RerenderJob& job) {
    try {
        SynthInstance synth;
        const SynthScope scope(synth);
        std::string error;
        const std::optional<SongData> song = SongData::parse(job.song, error);  // checked before
        SequencerState sequencer;
        sequencer_start(sequencer, *song);
        synth_set_bank(song->instruments());
        synth_init();
        if (job.start) synth_restore(*job.start);
        sequencer_seek(sequencer, job.start_tick);
        SongRenderTarget target{job.pcm};
        target.checkpoints = &job.checkpoints;
        target.stop = &job.stop;
        target.done_ticks = &job.done_ticks;
        render_song_blocks(sequencer, job.start_tick * kBlocksPerTick, kSongBlocks, target);
    } catch (const std::bad_alloc&) {
        job.failed = true;  // the rest of the PCM keeps the song before
    }
    job.finished.store(true, std::memory_order_release);
}

// Waits for the job (stopping it first unless `finish`) and keeps what it rendered.
void end_job(RerenderState& s, bool finish) {
    if (!s.job) return;
    RerenderJob& job = *s.job;
    if (!finish) job.stop = true;
    if (job.thread.joinable()) job.thread.join();
    s.rendered_ticks = std::max(s.rendered_ticks, job.done_ticks.load());
    for (SynthCheckpoint& c : job.checkpoints) s.checkpoints.insert_or_assign(c.tick, std::move(c));
    s.job.reset();
}

void start_job(RerenderState& s) {
    // A program that ends while a job runs stops it before anything the job reads goes:
    // what exists when the handler is registered outlives it.
    wave_tables();
    static const bool stop_at_exit = (std::atexit([] { end_job(rerender(), false); }), true);
    (void)stop_at_exit;
    auto job = std::make_unique<RerenderJob>();
    job->song = *s.song;
    if (auto it = s.checkpoints.upper_bound(s.rendered_ticks); it != s.checkpoints.begin()) {
        --it;
        job->start = it->second;
        job->start_tick = it->first;
    }
    job->done_ticks = job->start_tick;
    job->pcm = music_pcm().data();
    s.job = std::move(job);
    try {
        s.job->thread = std::thread(run_job, std::ref(*s.job));
    } catch (const std::system_error&) {
        run_job(*s.job);  // no thread to be had: render it here
    }
}

int32_t first_note_tick(const SongData& song, int track) {
    if (song.events(track) == 0) return kSongTicks;
    const auto bytes = song.bytes();
    const int32_t delta = 256 * bytes[song.stream_start(kDeltaHighStream, track)] +
                          bytes[song.stream_start(kDeltaLowStream, track)];
    return std::min(delta, kSongTicks);
}

}  // namespace

int32_t song_first_difference(const SongData& a, const SongData& b) {
    int32_t first = kSongTicks;
    for (int t = 0; t < kTracks; ++t) {
        const auto instrument = [t](const SongData& s) { return s.instruments().subspan(t * kInstrumentBytes, kInstrumentBytes); };
        if (!std::ranges::equal(instrument(a), instrument(b)))
            first = std::min({first, first_note_tick(a, t), first_note_tick(b, t)});
    }
    SequencerState sa, sb;
    sequencer_start(sa, a);
    sequencer_start(sb, b);
    std::vector<SequencerCall> calls_a, calls_b;
    for (int32_t tick = 0; tick < first; ++tick) {
        calls_a.clear();
        calls_b.clear();
        sequencer_tick(sa, &calls_a);
        sequencer_tick(sb, &calls_b);
        if (calls_a != calls_b) return tick;
    }
    return first;
}

bool music_song_changed(std::span<const uint8_t> bytes, std::string& error) {
    const std::optional<SongData> next = SongData::parse(bytes, error);
    if (!next) return false;
    RerenderState& s = rerender();
    end_job(s, false);
    int32_t change = 0;
    if (s.song) change = song_first_difference(*SongData::parse(*s.song, error), *next);
    s.rendered_ticks = std::min(s.rendered_ticks, change);
    s.checkpoints.erase(s.checkpoints.upper_bound(change), s.checkpoints.end());
    s.song.emplace(bytes.begin(), bytes.end());
    music_state().own_song = *s.song;
    if (s.rendered_ticks < kSongTicks) start_job(s);
    return true;
}

int32_t music_rendered_ticks() {
    const RerenderState& s = rerender();
    return s.job ? std::max(s.rendered_ticks, s.job->done_ticks.load()) : s.rendered_ticks;
}

void music_rerender_poll() {
    RerenderState& s = rerender();
    if (s.job && s.job->finished.load(std::memory_order_acquire)) end_job(s, true);
}

void music_rerender_wait() { end_job(rerender(), true); }

void music_rerender_stop() {
    RerenderState& s = rerender();
    end_job(s, false);
    s.song.reset();
    s.checkpoints.clear();
    s.rendered_ticks = 0;
}

void music_keep_checkpoints(bool keep) {
    rerender();
    music_part_hooks().song_rendered = keep ? music_song_rendered : nullptr;
}

bool music_keeps_checkpoints() { return music_part_hooks().song_rendered != nullptr; }

void music_song_rendered(std::span<const uint8_t> song, std::vector<SynthCheckpoint> checkpoints) {
    RerenderState& s = rerender();
    end_job(s, false);
    s.song.emplace(song.begin(), song.end());
    s.checkpoints.clear();
    for (SynthCheckpoint& c : checkpoints) s.checkpoints.insert_or_assign(c.tick, std::move(c));
    s.rendered_ticks = kSongTicks;
}

size_t music_checkpoint_count() { return rerender().checkpoints.size(); }
