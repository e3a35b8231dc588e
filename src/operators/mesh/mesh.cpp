#include "operators/mesh/mesh.h"
#include "operators/mesh/mesh_simd.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

bool complete(const Mesh& m) { return m.positions && m.remap && m.uvs && m.triangles; }

void append(Mesh& out, const Mesh& r, int32_t vbase, int32_t tbase) {
    std::memcpy(&out.positions[3 * int64_t(vbase)], r.positions.get(), sizeof(float) * 3 * size_t(r.vertex_count));
    std::memcpy(&out.uvs[2 * int64_t(vbase)], r.uvs.get(), sizeof(float) * 2 * size_t(r.vertex_count));
    int32_t* remap = &out.remap[vbase];
    for (int32_t i = 0; i < r.vertex_count; ++i) remap[i] = r.remap[i] + vbase;
    int32_t* tris = &out.triangles[3 * int64_t(tbase)];
    for (int64_t i = 0; i < 3 * int64_t(r.triangle_count); ++i) tris[i] = r.triangles[i] + vbase;
}

template <typename Get>
void concat(size_t n, Get get, Mesh& out) {
    mesh_empty(out);
    int64_t vertices = 0, triangles = 0;
    for (size_t i = 0; i < n; ++i) {
        const Mesh& r = get(i);
        if (!complete(r)) {
            out.vertex_count = static_cast<int32_t>(std::min<int64_t>(vertices, kMeshMaxVertices));
            out.triangle_count = static_cast<int32_t>(std::min<int64_t>(triangles, kMeshMaxTriangles));
            return;
        }
        vertices += r.vertex_count;
        triangles += r.triangle_count;
    }
    if (!mesh_allocate(out, vertices, triangles)) return;
    int32_t vbase = 0, tbase = 0;
    for (size_t i = 0; i < n; ++i) {
        const Mesh& r = get(i);
        append(out, r, vbase, tbase);
        vbase += r.vertex_count;
        tbase += r.triangle_count;
    }
}

}  // namespace

void MeshState::reset() {
    current = Mesh{};
    scratch = MeshArray<float>{};
    multiply_input = Mesh{};
    records.clear();
    records_used = 0;
}

MeshState& mesh_state() {
    static MeshState state;
    return state;
}

bool mesh_has_geometry(const Mesh& mesh) { return complete(mesh); }

void mesh_clear(Mesh& mesh) {
    mesh.positions.reset();
    mesh.remap.reset();
    mesh.triangles.reset();
    mesh.normals.reset();
    mesh.uvs.reset();
    mesh.weights.reset();
}

void mesh_empty(Mesh& mesh) {
    mesh_clear(mesh);
    mesh.vertex_count = 0;
    mesh.triangle_count = 0;
}

bool mesh_allocate(Mesh& mesh, int64_t vertex_count, int64_t triangle_count) {
    mesh_empty(mesh);
    if (vertex_count < 0 || triangle_count < 0 || vertex_count > kMeshMaxVertices ||
        triangle_count > kMeshMaxTriangles)
        return false;
    const size_t v = static_cast<size_t>(vertex_count), t = static_cast<size_t>(triangle_count);
    if (!mesh.positions.allocate(3 * v) || !mesh.remap.allocate(v) || !mesh.uvs.allocate(2 * v) ||
        !mesh.triangles.allocate(3 * t)) {
        mesh_clear(mesh);
        return false;
    }
    mesh.vertex_count = static_cast<int32_t>(vertex_count);
    mesh.triangle_count = static_cast<int32_t>(triangle_count);
    return true;
}

void mesh_take(Mesh& target, Mesh& source) {
    if (&target == &source) return;
    mesh_clear(target);
    target.positions = std::move(source.positions);
    target.remap = std::move(source.remap);
    target.triangles = std::move(source.triangles);
    target.normals = std::move(source.normals);
    target.uvs = std::move(source.uvs);
    target.weights = std::move(source.weights);
    target.vertex_count = source.vertex_count;
    target.triangle_count = source.triangle_count;
}

void mesh_concat(std::span<const Mesh> records, Mesh& out) {
    concat(records.size(), [&](size_t i) -> const Mesh& { return records[i]; }, out);
}

void mesh_concat(std::span<const Mesh* const> records, Mesh& out) {
    concat(records.size(), [&](size_t i) -> const Mesh& { return *records[i]; }, out);
}

// Face normals are worked out four triangles at a time (lane k holds triangle t + k) with
// the same operations in the same order as one triangle at a time, so the sums are the
// same bits; they are then added in triangle order to per-vertex sums padded to four floats.
namespace {

struct Corners {
    __m128 x, y, z;  // one triangle per lane
};

inline Corners corners(const float* p, const int32_t* v, int32_t n) {
    __m128 r0 = mesh_load_triple(p, v[0], n), r1 = mesh_load_triple(p, v[1], n);
    __m128 r2 = mesh_load_triple(p, v[2], n), r3 = mesh_load_triple(p, v[3], n);
    _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
    return {r0, r1, r2};
}

inline void normalise4(__m128& x, __m128& y, __m128& z) {
    const __m128 len = _mm_sqrt_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z)));
    const __m128 inv = _mm_andnot_ps(_mm_cmpeq_ps(len, _mm_setzero_ps()), _mm_div_ps(_mm_set1_ps(1.0f), len));
    x = _mm_mul_ps(x, inv);
    y = _mm_mul_ps(y, inv);
    z = _mm_mul_ps(z, inv);
}

// Face normals of triangles [t, t + 4) into faces[0..3] (x, y, z, 0) and their corners'
// representatives into corner[0..11]; a tail of fewer than four repeats its first triangle.
inline void face_normals(const float* p, int32_t vertices, const int32_t* remap, const int32_t* tri, int count,
                         __m128* faces, int32_t* corner) {
    int32_t a[4], b[4], c[4];
    for (int k = 0; k < 4; ++k) {
        const int32_t* v = tri + 3 * (k < count ? k : 0);
        a[k] = remap[v[0]], b[k] = remap[v[1]], c[k] = remap[v[2]];
        corner[3 * k] = a[k], corner[3 * k + 1] = b[k], corner[3 * k + 2] = c[k];
    }
    const Corners pa = corners(p, a, vertices), pb = corners(p, b, vertices), pc = corners(p, c, vertices);
    __m128 e1x = _mm_sub_ps(pb.x, pa.x), e1y = _mm_sub_ps(pb.y, pa.y), e1z = _mm_sub_ps(pb.z, pa.z);
    __m128 e2x = _mm_sub_ps(pc.x, pa.x), e2y = _mm_sub_ps(pc.y, pa.y), e2z = _mm_sub_ps(pc.z, pa.z);
    normalise4(e1x, e1y, e1z);
    normalise4(e2x, e2y, e2z);
    __m128 fx = _mm_sub_ps(_mm_mul_ps(e2y, e1z), _mm_mul_ps(e2z, e1y));
    __m128 fy = _mm_sub_ps(_mm_mul_ps(e2z, e1x), _mm_mul_ps(e1z, e2x));
    __m128 fz = _mm_sub_ps(_mm_mul_ps(e1y, e2x), _mm_mul_ps(e2y, e1x));
    __m128 fw = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(fx, fy, fz, fw);
    faces[0] = fx, faces[1] = fy, faces[2] = fz, faces[3] = fw;
}

// Triangles are handled in batches: every face normal of the batch first, then the sums in
// triangle order, so that the dependent additions run in a short loop of their own.
constexpr int32_t kFaceBatch = 64;

void add_faces(const float* p, int32_t vertices, const int32_t* remap, const int32_t* tri, int32_t count,
               float* sums) {
    __m128 faces[kFaceBatch];
    int32_t corner[3 * kFaceBatch];
    for (int32_t t = 0; t < count; t += 4)
        face_normals(p, vertices, remap, tri + 3 * int64_t(t), std::min(4, count - t), faces + t, corner + 3 * t);
    for (int32_t t = 0; t < count; ++t)
        for (int k = 0; k < 3; ++k) {
            float* s = sums + 4 * int64_t(corner[3 * t + k]);
            _mm_storeu_ps(s, _mm_add_ps(_mm_loadu_ps(s), faces[t]));
        }
}

}  // namespace

void mesh_normals(Mesh& mesh) {
    mesh.normals.reset();
    if (!mesh.positions || !mesh.remap || !mesh.triangles) return;
    const size_t vertices = size_t(mesh.vertex_count);
    MeshArray<float>& scratch = mesh_state().scratch;
    if (!mesh.normals.allocate(3 * vertices) || !scratch.allocate(4 * vertices)) {
        mesh.normals.reset();
        return;
    }
    float* sums = scratch.get();
    std::memset(sums, 0, sizeof(float) * 4 * vertices);
    const float* p = mesh.positions.get();
    const int32_t* remap = mesh.remap.get();
    const int32_t* tri = mesh.triangles.get();
    for (int32_t t = 0; t < mesh.triangle_count; t += kFaceBatch)
        add_faces(p, mesh.vertex_count, remap, tri + 3 * int64_t(t), std::min(kFaceBatch, mesh.triangle_count - t), sums);
    float* n = mesh.normals.get();
    for (size_t i = 0; i < vertices; i += 4) {
        const size_t count = std::min<size_t>(4, vertices - i);
        __m128 r[4];
        for (size_t k = 0; k < 4; ++k) r[k] = _mm_loadu_ps(sums + 4 * (i + (k < count ? k : 0)));
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        normalise4(r[0], r[1], r[2]);
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        for (size_t k = 0; k < count; ++k) {
            float* out = n + 3 * (i + k);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(r[k]));
            _mm_store_ss(out + 2, _mm_movehl_ps(r[k], r[k]));
        }
    }
}
