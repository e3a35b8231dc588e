/*
 * Provides the texture operators' randomness: an integer hash, tables built once from it, and
 * two-dimensional gradient noise over a wrapping cell grid. noise_image stores the cell masks in a
 * shared object that gradient_noise also reads, so later single samples wrap the same way as the
 * last image. Table construction depends only on fixed seeds, so every run yields the same tables
 * and noise.
 */
#include "operators/texture/texture_noise.h"

#include <cmath>

#include "operators/texture/texture_image.h"

uint32_t texture_hash(uint32_t value) {
    // Mixes the input with shifts and xors, then multiplies and adds, and clears the top bit so
    // the result fits in 31 bits.
    int32_t a = int32_t(value ^ 0x45676549u);
    const int32_t t = ((((a >> 12) ^ a) >> 12) ^ a) >> 5;
    const int32_t u = int32_t(((uint32_t(a) << 12) ^ uint32_t(a)) << 7);
    return ((uint32_t(t ^ u ^ a) * 340933913u) + 338611u) & 0x7FFFFFFFu;
}

namespace {

uint32_t hash3(uint32_t s) { return texture_hash(texture_hash(texture_hash(s))); }

void build_cosine_ramp(TextureTables& t) {
    const float pi = 3.14159265358979323846f;
    for (int i = 0; i < 256; ++i) {
        const float angle = float(i) * pi / 256.0f;
        // The ramp eases from 0 to almost 255. Index 128 gives (1 - cos(pi/2)) * 128 = 128.
        t.cosine_ramp[i] = uint8_t((1.0 - std::cos(double(angle))) * 128.0);
    }
}

void build_directions(TextureTables& t) {
    uint32_t state = 23576581;
    for (int i = 0; i < 256; ++i) {
        state = hash3(state);
        // state % 1000 picks one of 1000 evenly spaced angles for each gradient direction.
        const double angle = double(state % 1000) * 0.0062831854;
        t.cos_g[i] = float(std::cos(angle));
        t.sin_g[i] = float(std::sin(angle));
    }
}

void build_permutation(TextureTables& t) {
    bool taken[256] = {};
    uint32_t state = 12678541;
    // Rejection sampling: i advances only on an untaken byte, so the loop ends once all 256 values
    // are drawn, each exactly once.
    for (int i = 0; i < 256;) {
        state = hash3(state);
        const int candidate = int(state & 255);
        if (taken[candidate]) continue;
        taken[candidate] = true;
        // The permutation is stored twice, so an index up to 511 still hits a valid entry.
        t.perm[i] = t.perm[i + 256] = candidate;
        ++i;
    }
}

TextureTables build_tables() {
    TextureTables t{};
    build_cosine_ramp(t);
    build_directions(t);
    build_permutation(t);
    return t;
}

}  // namespace

const TextureTables& texture_tables() {
    // The static local builds the tables once, on the first call.
    static const TextureTables tables = build_tables();
    return tables;
}

NoiseMasks& noise_masks() {
    static NoiseMasks masks;
    return masks;
}

namespace {

// The noise with the tables and masks passed in, so the per-pixel loop avoids lookups of
// the process-wide objects. Cells beyond 256 in a direction read the permutation modulo
// 256 (its two halves are equal, so results within the table are unchanged).
inline float noise_at(const TextureTables& t, NoiseMasks m, uint32_t seed, float x, float y) {
    const int32_t ix = int32_t(x), iy = int32_t(y);
    const float fx = x - float(ix), fy = y - float(iy);
    // Masks of cells - 1 wrap the grid, so the right and bottom edges join the left and top for
    // power-of-two cell counts.
    const int32_t ix0 = ix & m.x, ix1 = (ix + 1) & m.x;
    const int32_t iy0 = iy & m.y, iy1 = (iy + 1) & m.y;
    // Only the low byte of the seed is used, as an offset into the permutation.
    const int32_t s = int32_t(seed & 255);
    const int32_t* perm = t.perm;
    const int32_t h0 = perm[(ix0 + s) & 255], h1 = perm[(ix1 + s) & 255];
    const int32_t h00 = perm[(h0 + iy0) & 255], h01 = perm[(h0 + iy1) & 255];
    const int32_t h10 = perm[(h1 + iy0) & 255], h11 = perm[(h1 + iy1) & 255];
    // Each corner contributes the dot product of its gradient with the offset from that corner.
    const float c00 = fx * t.cos_g[h00] + fy * t.sin_g[h00];
    const float c10 = (fx - 1.0f) * t.cos_g[h10] + fy * t.sin_g[h10];
    const float c01 = fx * t.cos_g[h01] + (fy - 1.0f) * t.sin_g[h01];
    const float c11 = (fx - 1.0f) * t.cos_g[h11] + (fy - 1.0f) * t.sin_g[h11];
    // The weight 3f^2 - 2f^3 has zero slope at both cell edges, which hides the cell seams.
    const float sx = fx * fx * (3.0f - 2.0f * fx);
    const float sy = fy * fy * (3.0f - 2.0f * fy);
    const float a = c00 + (c10 - c00) * sx;
    const float b = c01 + (c11 - c01) * sx;
    return a + (b - a) * sy;
}

inline uint32_t noise_pixel(float n) {
    if (n >= 1.0f) return 0xFFFFFFFFu;
    if (n <= -1.0f) return 0;
    // Values strictly inside (-1, 1) map to 1..254. Copying the byte into all four channels gives
    // a grey pixel with equal alpha.
    return uint32_t(int32_t(n * 127.0f + 128.0f)) * 0x01010101u;
}

}  // namespace

float gradient_noise(uint32_t seed, float x, float y) {
    return noise_at(texture_tables(), noise_masks(), seed, x, y);
}

void noise_image(uint32_t* image, int cells_x, int cells_y, uint32_t seed) {
    NoiseMasks& masks = noise_masks();
    // Stored in the shared masks, so gradient_noise called later wraps the same way.
    masks.x = cells_x - 1;
    masks.y = cells_y - 1;
    // The seed is hashed, so neighbouring seeds give unrelated noise.
    seed = texture_hash(seed);
    const ImageSize& size = image_size();
    // With width 256 and 8 cells the step is 1/32, so each cell spans 32 pixels.
    const float step_x = float(cells_x) / float(size.width);
    const float step_y = float(cells_y) / float(size.height);
    const TextureTables& t = texture_tables();
    const NoiseMasks m = masks;
    for (int i = 0; i < size.height; ++i) {
        const float y = float(i) * step_y;
        uint32_t* row = image + (size_t(i) << size.row_shift);
        for (int j = 0; j < size.width; ++j) row[j] = noise_pixel(noise_at(t, m, seed, float(j) * step_x, y));
    }
}
