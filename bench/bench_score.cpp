// Reading the built-in song's score into song bytes, as the editor does for a project's
// score at every Load. The reference is the last step alone: laying out the notes that
// reading has already placed.
#include "builtin_score.h"
#include "music/score.h"

#include <benchmark/benchmark.h>

namespace {

void BM_ScoreToSongData(benchmark::State& state) {
    const std::vector<ScoreSource> sources = builtin_score_sources();
    std::string error;
    for (auto _ : state) {
        Score score;
        if (!score_read(sources, score, error) || !score_check(score).empty()) state.SkipWithError("score fails");
        benchmark::DoNotOptimize(score_song_bytes(score));
    }
}
BENCHMARK(BM_ScoreToSongData)->Unit(benchmark::kMillisecond);

void BM_SongLayoutOnly(benchmark::State& state) {
    Score score;
    std::string error;
    if (!score_read(builtin_score_sources(), score, error)) state.SkipWithError("score fails");
    for (auto _ : state) benchmark::DoNotOptimize(score_song_bytes(score));
}
BENCHMARK(BM_SongLayoutOnly)->Unit(benchmark::kMillisecond);

}  // namespace
