#include "operators/mesh/mesh_normals.h"

#include "operators/mesh/mesh.h"
#include "operators/mesh/mesh_vertices.h"
#include "platform/thread/worker_pair.h"

#include <memory>
#include <thread>

namespace {

// Below this many triangles (some tens of microseconds of work), waking the helper and waiting
// for it between the passes costs more than it saves.
constexpr int32_t kSplitTriangles = 128 * kMeshFaceBlock;

struct Choice {
    MeshIsa isa = mesh_isa_supported(MeshIsa::Avx2) ? MeshIsa::Avx2 : MeshIsa::Sse2;
    int threads = 0;
};

Choice& choice() {
    static Choice c;
    return c;
}

const MeshNormalKernels& kernels() {
#ifdef CORVANE_ONE_KERNEL_SET  // the size-optimised player: the same bits from the smallest set
    return kScalarMeshNormalKernels;
#else
    switch (choice().isa) {
        case MeshIsa::Scalar: return kScalarMeshNormalKernels;
        case MeshIsa::Avx2: return kAvx2MeshNormalKernels;
        default: return kSse2MeshNormalKernels;
    }
#endif
}

// The helper thread and the counts each side raises after a pass; made on first use.
struct Helper {
    WorkerPair pair;
    SyncCount passes[2];
    uint32_t runs = 0;
};

// Null when no thread can be had: one thread then builds the same.
Helper* helper() {
    static const std::unique_ptr<Helper> h = [] {
        auto made = std::make_unique<Helper>();
        return made->pair.running() ? std::move(made) : nullptr;
    }();
    return h.get();
}

bool split(int32_t triangles) {
    static const bool second_core = std::thread::hardware_concurrency() > 1;
    switch (choice().threads) {
        case 1: return false;
        case 2: return triangles > kMeshFaceBlock;
        default: return triangles >= kSplitTriangles && second_core;
    }
}

// Each side takes the first or second half of the triangles and then of the vertices, and
// waits for the other after each pass (the sums read the spans of every block; a vertex's
// representative may lie in the other half).
struct SplitRun {
    const MeshNormalJob* job;
    const MeshNormalKernels* k;
    Helper* h;
    uint32_t base;
    int32_t triangle_split, vertex_split;

    void after_pass(int part, uint32_t pass) const {
        h->passes[part].raise_to(base + pass);
        h->passes[1 - part].wait_for(base + pass);
    }
    void run(int part) const {
        const int32_t t0 = part ? triangle_split : 0, t1 = part ? job->triangle_count : triangle_split;
        const int32_t v0 = part ? vertex_split : 0, v1 = part ? job->vertex_count : vertex_split;
        k->spans(*job, t0, t1);
        after_pass(part, 1);
        k->sums(*job, v0, v1);
        after_pass(part, 2);
        k->finish(*job, v0, v1);
    }
};

void run_passes(MeshNormalJob& job, int32_t* spans) {
    const MeshNormalKernels& k = kernels();
    Helper* h = split(job.triangle_count) ? helper() : nullptr;
    if (!h) {
        k.sums(job, 0, job.vertex_count);
        k.finish(job, 0, job.vertex_count);
        return;
    }
    job.spans = spans;
    const int32_t blocks = (job.triangle_count + kMeshFaceBlock - 1) / kMeshFaceBlock;
    SplitRun run{&job, &k, h, 2 * h->runs++, (blocks + 1) / 2 * kMeshFaceBlock, job.vertex_count / 2};
    h->pair.run([](void* context, int part) { static_cast<const SplitRun*>(context)->run(part); }, &run);
}

}  // namespace

#ifdef CORVANE_ONE_KERNEL_SET  // the size-optimised player asks the processor nothing
bool mesh_isa_supported(MeshIsa isa) { return isa == MeshIsa::Scalar; }
#else
bool mesh_isa_supported(MeshIsa isa) { return isa != MeshIsa::Avx2 || __builtin_cpu_supports("avx2"); }
#endif

void set_mesh_isa(MeshIsa isa) {
    if (mesh_isa_supported(isa)) choice().isa = isa;
}

void set_mesh_threads(int threads) { choice().threads = threads; }

bool mesh_build_vertices(Mesh& mesh, float* vertices, int32_t* indices) {
    mesh.normals.reset();
    if (!mesh.positions || !mesh.remap || !mesh.triangles || (vertices && !mesh.uvs)) return false;
    MeshState& state = mesh_state();
    const size_t v = size_t(mesh.vertex_count), t = size_t(mesh.triangle_count);
    if ((!vertices && !mesh.normals.allocate(3 * v)) || !state.scratch.allocate(4 * v) ||
        !state.spans.allocate(2 * (t / kMeshFaceBlock + 1))) {
        mesh.normals.reset();
        return false;
    }
    MeshNormalJob job{mesh.positions.get(), mesh.remap.get(), mesh.triangles.get(), mesh.uvs.get(),
                      mesh.vertex_count, mesh.triangle_count, nullptr, state.scratch.get(),
                      mesh.normals.get(), vertices, indices};
    run_passes(job, state.spans.get());
    return true;
}

void mesh_normals(Mesh& mesh) { mesh_build_vertices(mesh, nullptr, nullptr); }
