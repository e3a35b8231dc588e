// The Text operator's rasteriser at 1024 x 1024: a few words (the reference), 160 lines,
// and a megabyte of text. Glyphs and lines that cannot touch the image cost nothing.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "export/headless_session.h"
#include "platform/font/text_image.h"

namespace {

const HeadlessSession session;  // the layers, for the whole program

constexpr int kSide = 1024;

std::string lines_of_text(int lines, int columns) {
    std::string text;
    for (int i = 0; i < lines; ++i) {
        for (int k = 0; k < columns; ++k) text += char('A' + (i + k) % 26);
        text += '\n';
    }
    return text;
}

void render(benchmark::State& state, const std::string& text) {
    std::vector<uint8_t> image(size_t(kSide) * kSide * 4);
    font::TextImageStyle style;
    style.face_name = "Sans";
    style.height = 48;
    style.underline = true;
    for (auto _ : state) {
        font::render_text_image(image.data(), kSide, kSide, style, 10, 10, 40, text.data(), text.size());
        benchmark::DoNotOptimize(image.data());
    }
    state.counters["text_bytes"] = double(text.size());
}

void BM_FewWords(benchmark::State& state) { render(state, "Corvane text"); }
BENCHMARK(BM_FewWords)->Unit(benchmark::kMillisecond);

void BM_160Lines(benchmark::State& state) { render(state, lines_of_text(160, 60)); }
BENCHMARK(BM_160Lines)->Unit(benchmark::kMillisecond);

void BM_OneMegabyte(benchmark::State& state) { render(state, lines_of_text(8192, 127)); }
BENCHMARK(BM_OneMegabyte)->Unit(benchmark::kMillisecond);

}  // namespace
