// Mesh generation and modifiers on the largest plane, Multiply of a small cylinder, and
// memcpys of the same vertex data and of the same buffer bytes as bandwidth references.
// Each reports its minor page faults per iteration: re-evaluating a mesh of unchanged size
// touches no new page.
#include "export/headless_session.h"
#include "operators/mesh/mesh_buffers.h"
#include "operators/mesh/mesh_generators.h"
#include "operators/mesh/mesh_modifiers.h"
#include "operators/mesh/mesh_normals.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/resource_list.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>
#include <vector>

namespace {

const HeadlessSession session;  // the layers, for the whole program

constexpr int kCells = 255;
constexpr int64_t kPlaneVertices = (kCells + 1) * (kCells + 1);
// Bytes a plane pass touches per vertex: position, remap, texture coordinates.
constexpr int64_t kVertexBytes = 12 + 4 + 8;

// Bytes of the plane's vertex and index buffers.
constexpr int64_t kPlaneBufferBytes = kPlaneVertices * 32 + 2 * kCells * kCells * 12;

long minor_faults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Counts the page faults from its creation to the end of the benchmark's loop.
struct FaultCount {
    benchmark::State& state;
    long start = minor_faults();
    ~FaultCount() {
        state.counters["faults"] = benchmark::Counter(double(minor_faults() - start), benchmark::Counter::kAvgIterations);
    }
};

void set_bytes(benchmark::State& state, int64_t vertices) {
    state.SetBytesProcessed(int64_t(state.iterations()) * vertices * kVertexBytes);
}

void BM_MemcpyPlaneVertices(benchmark::State& state) {
    std::vector<char> from(kPlaneVertices * kVertexBytes, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, kPlaneVertices);
}

void BM_MemcpyPlaneBuffers(benchmark::State& state) {
    std::vector<char> from(kPlaneBufferBytes, 1), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kPlaneBufferBytes);
}

void BM_Plane(benchmark::State& state) {
    Mesh m;
    FaultCount faults{state};
    for (auto _ : state) {
        mesh_plane(m, kCells, kCells, 3);
        benchmark::DoNotOptimize(m.positions.get());
    }
    set_bytes(state, kPlaneVertices);
}

void BM_PlaneSmooth(benchmark::State& state) {
    Mesh m;
    FaultCount faults{state};
    for (auto _ : state) {
        mesh_plane(m, kCells, kCells, 3);
        mesh_smooth(m, 0.5f);
        benchmark::DoNotOptimize(m.positions.get());
    }
    set_bytes(state, kPlaneVertices);
}

void BM_PlaneDisplace(benchmark::State& state) {
    std::vector<uint32_t> pixels(256 * 256);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint32_t(i * 2654435761u);
    const MeshImageView image{pixels.data(), 256, 256};
    Mesh m;
    FaultCount faults{state};
    for (auto _ : state) {
        mesh_plane(m, kCells, kCells, 3);
        mesh_displace(m, image, 0.25f);
        benchmark::DoNotOptimize(m.positions.get());
    }
    set_bytes(state, kPlaneVertices);
}

void BM_MultiplyCylinder(benchmark::State& state) {
    const float srt[9] = {0.99f, 0.99f, 0.99f, 0.01f, 0.02f, 0.03f, 0.1f, 0, 0};
    const Matrix step = matrix_from_srt(srt);
    Mesh m;
    int64_t vertices = 0;
    FaultCount faults{state};
    for (auto _ : state) {
        mesh_cylinder(m, 16, 1, 0x2F);
        mesh_multiply(m, step, 255);
        vertices = m.vertex_count;
        benchmark::DoNotOptimize(m.positions.get());
    }
    set_bytes(state, vertices);
}

// Buffers of the smoothed plane (the largest mesh above) on the recording device, whose
// buffers are plain memory: the cost of filling them, not of a driver.
// Arguments: instruction set (0 SSE2, 1 AVX2), threads (1, 2, or 0 for the automatic choice).
void BM_BuildBuffersPlane(benchmark::State& state) {
    const MeshIsa isa = state.range(0) ? MeshIsa::Avx2 : MeshIsa::Sse2;
    if (!mesh_isa_supported(isa)) {
        state.SkipWithError("instruction set not supported");
        return;
    }
    set_mesh_isa(isa);
    set_mesh_threads(int(state.range(1)));
    gfx::RecordingDevice device;
    gfx::VertexBuffer* vb = nullptr;
    gfx::IndexBuffer* ib = nullptr;
    MeshBufferInfo info;
    Mesh m;
    mesh_plane(m, kCells, kCells, 3);
    mesh_smooth(m, 0.5f);
    {
        FaultCount faults{state};
        for (auto _ : state) {
            mesh_build_buffers(device, &vb, &ib, info, m);
            benchmark::DoNotOptimize(vb);
        }
    }
    gfx::device_resources_release_all();
    state.SetBytesProcessed(int64_t(state.iterations()) * kPlaneBufferBytes);
    set_mesh_isa(mesh_isa_supported(MeshIsa::Avx2) ? MeshIsa::Avx2 : MeshIsa::Sse2);
    set_mesh_threads(0);
}

BENCHMARK(BM_MemcpyPlaneVertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyPlaneBuffers)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plane)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneSmooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneDisplace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MultiplyCylinder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBuffersPlane)->ArgNames({"avx2", "threads"})->Args({1, 0})->Args({1, 1})->Args({1, 2})->Args({0, 1})
    ->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
