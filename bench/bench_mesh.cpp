// Mesh generation and modifiers on the largest plane, Multiply of a small cylinder, and
// a memcpy of the same vertex data as the bandwidth reference.
#include "operators/mesh/mesh_buffers.h"
#include "operators/mesh/mesh_generators.h"
#include "operators/mesh/mesh_modifiers.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/resource_list.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

constexpr int kCells = 255;
constexpr int64_t kPlaneVertices = (kCells + 1) * (kCells + 1);
// Bytes a plane pass touches per vertex: position, remap, texture coordinates.
constexpr int64_t kVertexBytes = 12 + 4 + 8;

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

void BM_Plane(benchmark::State& state) {
    Mesh m;
    for (auto _ : state) {
        mesh_plane(m, kCells, kCells, 3);
        benchmark::DoNotOptimize(m.positions.get());
    }
    set_bytes(state, kPlaneVertices);
}

void BM_PlaneSmooth(benchmark::State& state) {
    Mesh m;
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
    for (auto _ : state) {
        mesh_cylinder(m, 16, 1, 0x2F);
        mesh_multiply(m, step, 255);
        vertices = m.vertex_count;
        benchmark::DoNotOptimize(m.positions.get());
    }
    set_bytes(state, vertices);
}

// Buffers of the displaced plane (the largest mesh above) on the recording device, whose
// buffers are plain memory: the cost of filling them, not of a driver.
void BM_BuildBuffersPlane(benchmark::State& state) {
    gfx::RecordingDevice device;
    gfx::VertexBuffer* vb = nullptr;
    gfx::IndexBuffer* ib = nullptr;
    MeshBufferInfo info;
    Mesh m;
    mesh_plane(m, kCells, kCells, 3);
    mesh_smooth(m, 0.5f);
    for (auto _ : state) {
        mesh_build_buffers(device, &vb, &ib, info, m);
        benchmark::DoNotOptimize(vb);
    }
    gfx::device_resources_release_all();
    state.SetBytesProcessed(int64_t(state.iterations()) * kPlaneVertices * 32);
}

BENCHMARK(BM_MemcpyPlaneVertices)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Plane)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneSmooth)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlaneDisplace)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MultiplyCylinder)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuildBuffersPlane)->Unit(benchmark::kMicrosecond);

}  // namespace
