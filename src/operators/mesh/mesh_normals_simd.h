// The passes of the normals, written once over a type V of kLanes floats (see
// mesh_normals_scalar.cpp, mesh_normals_sse2.cpp and mesh_normals_avx2.cpp). Every lane
// does the same IEEE operations in the same order as one triangle at a time, so each width
// gives the same bits. Included only by those files, each built for its own target without
// fused multiply-adds; everything here is a member of a template over their local types.
#pragma once
#include "operators/mesh/mesh_normals.h"

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace meshsimd {

// The lowest and highest representative corner of a block, widened one corner at a time
// by Lanes triangles: the Span of the sets whose lanes hold no integer vectors.
template <int Lanes>
struct CornerSpan {
    int32_t lo = INT32_MAX, hi = INT32_MIN;
    void store(int32_t* out) const { out[0] = lo, out[1] = hi; }
    void widen(const int32_t* tri, const int32_t* remap) {
#pragma GCC unroll 12
        for (int k = 0; k < 3 * Lanes; ++k) {
            const int32_t r = remap[tri[k]];
            lo = std::min(lo, r);
            hi = std::max(hi, r);
        }
    }
};

// V provides F (kLanes floats), the arithmetic below (inverse: 1 / a, or 0 where a is
// zero), rows_in (kLanes (x, y, z, -) rows to
// three vectors), rows_out (three vectors to kLanes (x, y, z, 0) rows) and widen (a Span, the
// lowest and highest representative corner of a block, widened to kLanes triangles).
template <class V>
struct Kernels {
    using F = typename V::F;
    using Span = typename V::Span;
    static constexpr int kLanes = V::kLanes;

    // Element i of an array of count (x, y, z) triples as (x, y, z, next float): one load
    // when the array goes on past it, two for the last element.
    static __m128 triple(const float* a, int32_t i, int32_t count) {
        const float* at = a + 3 * int64_t(i);
        if (i + 1 < count) return _mm_loadu_ps(at);
        return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))), _mm_load_ss(at + 2));
    }

    // The rows at a + at[0], a + at[stride], ...: (x, y, z, next float) each.
    [[gnu::always_inline]] static void gather(const float* a, const int32_t* at, int stride, F& x, F& y, F& z) {
        __m128 rows[kLanes];
#pragma GCC unroll 8
        for (int k = 0; k < kLanes; ++k) rows[k] = _mm_loadu_ps(a + at[stride * k]);
        V::rows_in(rows, x, y, z);
    }

    // The same for positions when one of them is the last (no float follows it).
    [[gnu::noinline, gnu::cold]] static void gather_last(const float* a, const int32_t* at, int stride, int32_t count,
                                                         F& x, F& y, F& z) {
        __m128 rows[kLanes];
        for (int k = 0; k < kLanes; ++k) rows[k] = triple(a, at[stride * k] / 3, count);
        V::rows_in(rows, x, y, z);
    }

    // (x, y, z) times the reciprocal of its length; zero length gives zero.
    [[gnu::always_inline]] static void normalise(F& x, F& y, F& z) {
        const F len = V::sqrt(V::add(V::add(V::mul(x, x), V::mul(y, y)), V::mul(z, z)));
        const F inv = V::inverse(len);
        x = V::mul(x, inv);
        y = V::mul(y, inv);
        z = V::mul(z, inv);
    }

    static void store_normal(float* out, __m128 row) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_castps_si128(row));
        _mm_store_ss(out + 2, _mm_movehl_ps(row, row));
    }

    // For the corners of kLanes triangles (a, b, c of lane k at 3k..3k+2), where the position
    // and the sum of each representative start; raises high to the representatives when
    // kHigh. Scalar: gathering them into vectors and loading the elements back for the
    // positions' loads measured slower.
    template <bool kHigh>
    [[gnu::always_inline]] static void corners(const int32_t* tri, const int32_t* remap, int32_t* at3, int32_t* at4,
                                               int32_t& high) {
#pragma GCC unroll 24
        for (int k = 0; k < 3 * kLanes; ++k) {
            const int32_t r = remap[tri[k]];
            at3[k] = 3 * r, at4[k] = 4 * r;
            if (kHigh) high = std::max(high, r);
        }
    }

    // The same for vertices i..i + kLanes (the lanes from count on repeat the last); true when
    // each is its own representative.
    [[gnu::always_inline]] static bool own(const int32_t* remap, int32_t i, int count, int32_t* at3, int32_t* at4) {
        bool all = true;
#pragma GCC unroll 8
        for (int k = 0; k < kLanes; ++k) {
            const int32_t v = i + std::min(k, count - 1), r = remap[v];
            at3[k] = 3 * r, at4[k] = 4 * r;
            all &= r == v;
        }
        return all;
    }

    // Copies of a block's last triangles, padded with its first, so that every pass reads
    // whole lanes.
    static const int32_t* padded(const int32_t* tri, int count, int32_t* copy) {
        for (int k = 0; k < kLanes; ++k) std::memcpy(copy + 3 * k, tri + 3 * (k < count ? k : 0), 12);
        return copy;
    }

    // Face normals of the kLanes triangles at tri into faces[0..kLanes) (x, y, z, 0), and
    // where their corners' sums start into at4[0..3 kLanes). Without kHigh, high is already
    // the highest representative of the block; with it, high is raised to their corners.
    template <bool kHigh>
    [[gnu::always_inline]] static void face_lanes(const MeshNormalJob& j, const int32_t* tri, __m128* faces,
                                                  int32_t* at4, int32_t& high) {
        int32_t at3[3 * kLanes];
        F ax, ay, az, bx, by, bz, cx, cy, cz;
        int32_t corner_high = INT32_MIN;
        corners<kHigh>(tri, j.remap, at3, at4, corner_high);
        if (kHigh) high = std::max(high, corner_high);
        if ((kHigh ? corner_high : high) < j.vertex_count - 1) {
            gather(j.positions, at3, 3, ax, ay, az);
            gather(j.positions, at3 + 1, 3, bx, by, bz);
            gather(j.positions, at3 + 2, 3, cx, cy, cz);
        } else {
            gather_last(j.positions, at3, 3, j.vertex_count, ax, ay, az);
            gather_last(j.positions, at3 + 1, 3, j.vertex_count, bx, by, bz);
            gather_last(j.positions, at3 + 2, 3, j.vertex_count, cx, cy, cz);
        }
        F e1x = V::sub(bx, ax), e1y = V::sub(by, ay), e1z = V::sub(bz, az);
        F e2x = V::sub(cx, ax), e2y = V::sub(cy, ay), e2z = V::sub(cz, az);
        normalise(e1x, e1y, e1z);
        normalise(e2x, e2y, e2z);
        const F fx = V::sub(V::mul(e2y, e1z), V::mul(e2z, e1y));
        const F fy = V::sub(V::mul(e2z, e1x), V::mul(e1z, e2x));
        const F fz = V::sub(V::mul(e1y, e2x), V::mul(e2y, e1x));
        V::rows_out(fx, fy, fz, faces);
    }

    // The lowest and highest representative corner of each block of triangles [first, end)
    // (first a multiple of kMeshFaceBlock).
    static void spans(const MeshNormalJob& j, int32_t first, int32_t end) {
        for (int32_t block = first; block < end; block += kMeshFaceBlock) {
            const int32_t block_end = std::min(end, block + kMeshFaceBlock);
            Span span;
            int32_t copy[3 * kLanes];
            for (int32_t t = block; t < block_end; t += kLanes) {
                const int32_t* tri = j.triangles + 3 * int64_t(t);
                V::widen(block_end - t < kLanes ? padded(tri, block_end - t, copy) : tri, j.remap, span);
            }
            span.store(j.spans + 2 * (block / kMeshFaceBlock));
        }
    }

    template <bool kHigh>
    static void block_faces(const MeshNormalJob& j, const int32_t* tri, int count, __m128* faces, int32_t* at4,
                            int32_t* copy, int32_t& high) {
        int k = 0;
        for (; k + kLanes <= count; k += kLanes) face_lanes<kHigh>(j, tri + 3 * k, faces + k, at4 + 3 * k, high);
        if (k < count) face_lanes<kHigh>(j, padded(tri + 3 * k, count - k, copy), faces + k, at4 + 3 * k, high);
    }

    // Sums of vertices [first, end): the face normals of every block that reaches into them
    // (per spans; every block without spans) added in triangle order. A block's face normals
    // are worked out first, then added, so that the dependent additions run in a short loop
    // of their own. The sums are cleared up to the block's highest corner just before, while
    // the rest of the block's work is in the cache. The triangles' indices of the blocks whose
    // lowest corner is in the range (of every block without spans) are copied out here, where
    // they are read anyway.
    static void sums(const MeshNormalJob& j, int32_t first, int32_t end) {
        if (first >= end) return;
        float* const sums = j.sums;
        int32_t cleared = first;  // sums [first, cleared) are zero
        auto clear_to = [&](int32_t to) {
            if (to <= cleared) return;
            std::memset(sums + 4 * int64_t(cleared), 0, sizeof(float) * 4 * size_t(to - cleared));
            cleared = to;
        };
        const uint32_t lo4 = 4 * uint32_t(first), width4 = 4 * uint32_t(end - first);
        alignas(32) __m128 faces[kMeshFaceBlock + kLanes];
        int32_t at4[3 * (kMeshFaceBlock + kLanes)], copy[3 * kLanes];
        for (int32_t block = 0; block < j.triangle_count; block += kMeshFaceBlock) {
            bool inside = true, copies = true;
            if (j.spans) {
                const int32_t lo = j.spans[2 * (block / kMeshFaceBlock)], hi = j.spans[2 * (block / kMeshFaceBlock) + 1];
                if (hi < first || lo >= end) continue;
                copies = lo >= first;
                inside = copies && hi < end;
            }
            const int32_t count = std::min(kMeshFaceBlock, j.triangle_count - block);
            const int32_t* tri = j.triangles + 3 * int64_t(block);
            int32_t high = INT32_MIN;
            if (j.spans) {
                high = j.spans[2 * (block / kMeshFaceBlock) + 1];
                // The block's highest corner is known. One lane at a time raises it to its
                // corners anyway (none lies above it): one copy of the face normals' code.
                if constexpr (kLanes > 1) block_faces<false>(j, tri, count, faces, at4, copy, high);
                else block_faces<true>(j, tri, count, faces, at4, copy, high);
            } else {
                block_faces<true>(j, tri, count, faces, at4, copy, high);
            }
            clear_to(std::min(end, high + 1));
            if (copies && j.indices) std::memcpy(j.indices + 3 * int64_t(block), tri, sizeof(int32_t) * 3 * size_t(count));
            auto add = [sums](int32_t at, __m128 face) { _mm_storeu_ps(sums + at, _mm_add_ps(_mm_loadu_ps(sums + at), face)); };
            if (inside) {
                for (int t = 0; t < count; ++t) {
                    add(at4[3 * t], faces[t]);
                    add(at4[3 * t + 1], faces[t]);
                    add(at4[3 * t + 2], faces[t]);
                }
            } else {
                for (int t = 0; t < 3 * count; ++t)
                    if (uint32_t(at4[t]) - lo4 < width4) add(at4[t], faces[t / 3]);
            }
        }
        clear_to(end);
    }

    // Vertices [i, i + count): normals of the sums of their representatives for the drawn
    // vertices; for the normals, each vertex's own sum normalised, the same unless it is not
    // its own representative.
    [[gnu::always_inline]] static void finish_lanes(const MeshNormalJob& j, int32_t i, int count) {
        int32_t at3[kLanes], at4[kLanes];
        const bool all_own = own(j.remap, i, count, at3, at4);
        F x, y, z;
        gather(j.sums, at4, 1, x, y, z);
        normalise(x, y, z);
        __m128 normal[kLanes];
        V::rows_out(x, y, z, normal);
        if (j.normals && all_own) {
#pragma GCC unroll 8
            for (int k = 0; k < count; ++k) store_normal(j.normals + 3 * int64_t(i + k), normal[k]);
        } else if (j.normals) {
            const float* own = j.sums + 4 * int64_t(i);
            __m128 rows[kLanes];
#pragma GCC unroll 8
            for (int k = 0; k < kLanes; ++k) rows[k] = _mm_loadu_ps(own + 4 * std::min(k, count - 1));
            V::rows_in(rows, x, y, z);
            normalise(x, y, z);
            __m128 mine[kLanes];
            V::rows_out(x, y, z, mine);
#pragma GCC unroll 8
            for (int k = 0; k < count; ++k) store_normal(j.normals + 3 * int64_t(i + k), mine[k]);
        }
        if (!j.vertices) return;
        const float* p = j.positions;
        const int32_t last3 = 3 * (j.vertex_count - 1);
        const float* uv = j.uvs + 2 * int64_t(i);
        float* out = j.vertices + 8 * int64_t(i);
#pragma GCC unroll 8
        for (int k = 0; k < count; ++k) {
            const __m128 pos = at3[k] < last3 ? _mm_loadu_ps(p + at3[k]) : triple(p, at3[k] / 3, j.vertex_count);
            const __m128 texture = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(uv + 2 * k)));
            const __m128 z_nx = _mm_shuffle_ps(pos, normal[k], _MM_SHUFFLE(0, 0, 2, 2));
            _mm_storeu_ps(out + 8 * k, _mm_shuffle_ps(pos, z_nx, _MM_SHUFFLE(2, 0, 1, 0)));            // x y z nx
            _mm_storeu_ps(out + 8 * k + 4, _mm_shuffle_ps(normal[k], texture, _MM_SHUFFLE(1, 0, 2, 1)));  // ny nz u v
        }
    }

    static void finish(const MeshNormalJob& j, int32_t first, int32_t end) {
        int32_t i = first;
        for (; i + kLanes <= end; i += kLanes) finish_lanes(j, i, kLanes);
        if (i < end) finish_lanes(j, i, end - i);
    }
};

}  // namespace meshsimd
