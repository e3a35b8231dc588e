// Texture helpers and operators at 1024 x 1024. Every pixel helper runs with the vector
// kernels chosen at run time, with the plain scalar kernels of the same formula, and
// beside a memcpy of the same bytes (and a memset for fill, which only writes); Blur runs
// beside a per-tap sample_image loop.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "export/headless_session.h"
#include "operators/texture/image_cache.h"
#include "operators/texture/pixel_kernels.h"
#include "operators/texture/sampler.h"
#include "operators/texture/texture_filters.h"
#include "operators/texture/texture_generators.h"
#include "operators/texture/texture_image.h"

namespace {

const HeadlessSession session;  // the layers, for the whole program

constexpr int kSide = 1024;
// 1024 x 1024 gives 1,048,576 pixels, which is 4 MiB at four bytes each.
constexpr size_t kPixels = size_t(kSide) * kSide;

// a and b hold fixed pseudo-random pixels, and b differs bitwise from a by a constant mask; c is
// left for the operators to write into.
struct Images {
    TextureImage a{kSide, kSide}, b{kSide, kSide}, c{kSide, kSide};
    Images() {
        uint32_t s = 12345;
        for (size_t i = 0; i < kPixels; ++i) {
            // This is a linear congruential step that wraps modulo 2^32; the fixed seed 12345
            // gives the same pixels on every run.
            s = s * 1664525u + 1013904223u;
            a.pixels()[i] = s;
            b.pixels()[i] = s ^ 0x5A5A5A5Au;
        }
    }
};

// The function-local static builds the three images on the first call, which comes before any
// timed loop, and every benchmark shares them afterwards.
Images& images() {
    static Images img;
    return img;
}

uint8_t* curve() {
    static uint8_t table[256];
    // The table is rewritten on each call as a descending ramp, so entry 0 holds 255 and entry 255
    // holds 0.
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - i);
    return table;
}

using Run = void (*)(const PixelKernels&, const uint32_t*, uint32_t*);

struct Helper {
    const char* name;
    Run run;
};

// Each entry processes all kPixels pixels from a into b; fill and lut ignore the source, and lerp
// and from_range take two constant colours.
const Helper kHelpers[] = {
    {"fill", [](const PixelKernels& k, const uint32_t*, uint32_t* d) { k.fill(d, kPixels, 0x80402010u); }},
    {"copy", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.copy(s, d, kPixels); }},
    {"add_wrap", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.add_wrap(s, d, kPixels); }},
    {"add_clamp", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.add_clamp(s, d, kPixels); }},
    {"sub_wrap", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.sub_wrap(s, d, kPixels); }},
    {"sub_clamp", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.sub_clamp(s, d, kPixels); }},
    {"multiply", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.multiply(s, d, kPixels); }},
    {"add_signed", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.add_signed(s, d, kPixels); }},
    {"multiply2x", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.multiply2x(s, d, kPixels); }},
    {"make_alpha", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.make_alpha(s, d, kPixels); }},
    {"lerp", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.lerp(s, d, kPixels, 0x10203040u, 0xF0E0D0C0u); }},
    {"from_range", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.from_range(s, d, kPixels, 0x10203040u, 0xF0E0D0C0u); }},
    {"mono", [](const PixelKernels& k, const uint32_t* s, uint32_t* d) { k.mono(s, d, kPixels); }},
    {"lut", [](const PixelKernels& k, const uint32_t*, uint32_t* d) { k.lut(d, kPixels, curve()); }},
};

// An unsupported instruction set marks the run as failed and returns before any kernel is fetched.
void run_helper(benchmark::State& state, const Helper& h, PixelIsa isa) {
    if (!pixel_isa_supported(isa)) {
        state.SkipWithError("instruction set not available");
        return;
    }
    const PixelKernels& k = pixel_kernels(isa);
    Images& img = images();
    for (auto _ : state) {
        h.run(k, img.a.pixels(), img.b.pixels());
        // ClobberMemory makes the written pixels count as observed, so the kernel's stores cannot
        // be removed.
        benchmark::ClobberMemory();
    }
    // Bytes are counted as 4 per pixel written per iteration, the same figure memcpy and memset
    // report, so their throughputs compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels * 4));
}

void bm_memcpy(benchmark::State& state) {
    Images& img = images();
    for (auto _ : state) {
        std::memcpy(img.b.pixels(), img.a.pixels(), kPixels * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels * 4));
}

void bm_memset(benchmark::State& state) {
    Images& img = images();
    for (auto _ : state) {
        std::memset(img.b.pixels(), 0x5A, kPixels * 4);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPixels * 4));
}

// Every operator benchmark builds one of these first, so it starts from reset texture state with
// the image size set to 1024 x 1024.
struct Fixture {
    Fixture() {
        texture_state().reset();
        set_image_size(kSide, kSide);
    }
};

void bm_clouds(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) clouds_compute(images().c.pixels(), CloudsParams{{0, 0, 0, 0}, {255, 255, 255, 255}, 0, 7, 128, 16, 0});
}

void bm_blur(benchmark::State& state) {
    Fixture f;
    // The benchmark argument, 16 or 128, goes into the middle field as a uint8_t.
    const BlurParams p{0, uint8_t(state.range(0)), 16};
    for (auto _ : state) blur_compute(images().a.pixels(), images().c.pixels(), p);
}

// The straightforward Blur: one sample_image call per tap and pixel, both directions.
void bm_blur_per_tap(benchmark::State& state) {
    Fixture f;
    int32_t taps[257];
    // blur_kernel fills taps and returns the radius r; taps[k + r] for k in -r..r uses at most 2r
    // + 1 of the 257 entries.
    const int r = blur_kernel(uint8_t(state.range(0)), 16, taps);
    auto pass = [&](const uint32_t* src, uint32_t* dst, bool horizontal) {
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) {
                int32_t sum[4] = {};
                for (int k = -r; k <= r; ++k) {
                    // Coordinates are passed as pixel positions times 256, so tap k of pixel (j,
                    // i) reads column j + k when horizontal and row i + k otherwise.
                    const uint32_t s = horizontal ? sample_image(src, (j + k) * 256, i * 256, 0)
                                                  : sample_image(src, j * 256, (i + k) * 256, 0);
                    for (int c = 0; c < 4; ++c) sum[c] += taps[k + r] * int32_t((s >> (8 * c)) & 255);
                }
                uint32_t px = 0;
                // The sums carry 16 fractional bits: 200 << 16 gives 200, while any sum of 1 << 24
                // or more, such as 300 << 16, clamps to 255.
                for (int c = 0; c < 4; ++c) px |= uint32_t(sum[c] >= (1 << 24) ? 255 : sum[c] >> 16) << (8 * c);
                // The shift by 10 is a multiply by 1024 and holds only because kSide is 1024.
                dst[(size_t(i) << 10) | size_t(j)] = px;
            }
    };
    for (auto _ : state) {
        // The horizontal pass writes a into scratch_a, and the vertical pass writes scratch_a into
        // c.
        pass(images().a.pixels(), scratch_a(), true);
        pass(scratch_a(), images().c.pixels(), false);
        benchmark::ClobberMemory();
    }
}

void bm_distort(benchmark::State& state) {
    Fixture f;
    const uint32_t* map = images().b.pixels();
    // Every input index the operator asks for gets image b as its map.
    const TextureInputEvaluator inputs = [map](int) { return map; };
    for (auto _ : state) distort_compute(images().a.pixels(), images().c.pixels(), DistortParams{0, 64}, inputs);
}

void bm_rotzoom(benchmark::State& state) {
    Fixture f;
    const RotZoomParams p{{128, 128}, {90, 64}, 20, 0};
    for (auto _ : state) rotzoom_compute(images().a.pixels(), images().c.pixels(), p);
}

void bm_glow(benchmark::State& state) {
    Fixture f;
    for (auto _ : state) glow_compute(images().c.pixels(), GlowParams{{255, 255, 255, 255}, {128, 128}, {128, 128}, 128, 128});
}

// Registration runs during static initialisation through the registered constant below; each
// helper gets one benchmark per available instruction set, named px_<helper>/<kernel set name>.
int register_all() {
    benchmark::RegisterBenchmark("memcpy", bm_memcpy)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("memset", bm_memset)->Unit(benchmark::kMicrosecond);
    for (const Helper& h : kHelpers) {
        for (PixelIsa isa : {PixelIsa::Avx512, PixelIsa::Avx2, PixelIsa::Sse2, PixelIsa::Scalar}) {
            if (!pixel_isa_supported(isa)) continue;
            const std::string name = std::string("px_") + h.name + "/" + pixel_kernels(isa).name;
            // h is captured by reference, which stays valid because it refers to an element of the
            // static kHelpers array; isa is captured by value.
            benchmark::RegisterBenchmark(name.c_str(), [&h, isa](benchmark::State& s) { run_helper(s, h, isa); })
                ->Unit(benchmark::kMicrosecond);
        }
    }
    benchmark::RegisterBenchmark("Clouds/default", bm_clouds)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Blur", bm_blur)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Blur/per_tap_sample_image", bm_blur_per_tap)->Arg(16)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Distort/default", bm_distort)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RotZoom", bm_rotzoom)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Glow/default", bm_glow)->Unit(benchmark::kMillisecond);
    return 0;
}

// Only the side effect matters: initialising this constant registers every benchmark before the
// benchmark runner starts.
const int registered = register_all();

}  // namespace
