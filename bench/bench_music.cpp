// Song rendering speed, as a multiple of real time ("x_realtime": seconds of audio per
// second of processor time on one core).
#include "builtin_score.h"
#include "export/headless_session.h"
#include "music/embedded_song.h"
#include "music/music.h"
#include "music/sequencer.h"
#include "music/score.h"
#include "music/song_render.h"
#include "music/song_rerender.h"
#include "music/synth.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "../tests/support/dense_song.h"

namespace {

const HeadlessSession session;  // the layers, for the whole program

using dense::dense_song;

// Both run once on one thread and once on two (the argument), timed by the clock: the
// speed-up of the second thread is the ratio of the two times of one run.
void BM_RenderDenseSong(benchmark::State& state) {
    constexpr int32_t kBlocks = 16 * 240;  // 10.4 s of audio
    const std::vector<uint8_t> bytes = dense_song(kBlocks / 16);
    std::string error;
    const SongData song = *SongData::parse(bytes, error);
    for (auto _ : state) {
        music_render_song(song, nullptr, kBlocks, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(music_pcm().data());
    }
    const double seconds = static_cast<double>(kBlocks) * kBlockFrames / kSampleRate;
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderDenseSong)->ArgName("threads")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();

// The program's own song, whole, as start-up renders it: on one thread, on two, and with
// the automatic choice (argument 0) that start-up uses, which should stay close to the
// faster of the two whether the machine is idle or loaded.
void BM_RenderEmbeddedSong(benchmark::State& state) {
    std::string error;
    const SongData song = *SongData::parse(embedded_song(), error);
    for (auto _ : state) {
        music_render_song(song, nullptr, kSongBlocks, static_cast<int>(state.range(0)));
        benchmark::DoNotOptimize(music_pcm().data());
    }
    const double seconds = static_cast<double>(kSongFrames) / kSampleRate;
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderEmbeddedSong)->ArgName("threads")->Arg(1)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime()->Iterations(1);

// Edit to hear: a note of the built-in song's score at bar 80 moves a semitone, the score
// is laid out as song bytes again, and the bars from the change on are rendered in the
// background; timed until bar 80 is in the PCM (the audio output then plays it within one
// ring, 0.544 s). Each iteration edits the song the one before left. Compare with
// BM_RenderEmbeddedSong, the full render, in the same run.
Score builtin_score() {
    Score score;
    std::string error;
    if (!score_read(builtin_score_sources(), score, error)) throw std::runtime_error(error);
    return score;
}

void BM_EditToHearAtBar80(benchmark::State& state) {
    constexpr int32_t kBar = 80;
    Score score = builtin_score();
    // The first note that starts in bar 80.
    ScoreNote* edited = nullptr;
    for (auto& track : score.tracks)
        for (ScoreNote& n : track)
            if (n.tick >= kBar * kCheckpointTicks && n.tick < (kBar + 1) * kCheckpointTicks && !edited) edited = &n;
    if (!edited) return state.SkipWithError("no note in bar 80");
    music_keep_checkpoints(true);
    std::string error;
    music_render_song(*SongData::parse(score_song_bytes(score), error), nullptr);
    int step = 1;
    for (auto _ : state) {
        edited->pitch += step;
        step = -step;
        const std::vector<uint8_t> bytes = score_song_bytes(score);
        if (!music_song_changed(bytes, error)) return state.SkipWithError(error.c_str());
        while (music_rendered_ticks() < (kBar + 1) * kCheckpointTicks) std::this_thread::sleep_for(std::chrono::microseconds(200));
        state.PauseTiming();
        music_rerender_wait();
        state.ResumeTiming();
    }
    music_keep_checkpoints(false);
    music_rerender_stop();
}
BENCHMARK(BM_EditToHearAtBar80)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
