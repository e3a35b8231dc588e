// Song rendering speed, as a multiple of real time ("x_realtime": seconds of audio per
// second of processor time on one core).
#include "export/headless_session.h"
#include "music/embedded_song.h"
#include "music/music.h"
#include "music/sequencer.h"
#include "music/synth.h"

#include <benchmark/benchmark.h>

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

}  // namespace
