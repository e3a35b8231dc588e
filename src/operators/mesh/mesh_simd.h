// SSE helpers shared by the mesh's per-vertex and per-triangle loops.
#pragma once
#include <cstdint>

#include <immintrin.h>

// Element i of an array of count (x, y, z) triples as (x, y, z, next float): one load when
// the array goes on past it, two for the last element.
inline __m128 mesh_load_triple(const float* a, int32_t i, int32_t count) {
    const float* at = a + 3 * int64_t(i);
    if (i + 1 < count) return _mm_loadu_ps(at);
    return _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at))), _mm_load_ss(at + 2));
}
