// The hash, the start-up tables and the gradient noise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "operators/texture/texture_image.h"
#include "operators/texture/texture_noise.h"

namespace {

TEST(TextureHash, KnownValues) {
    EXPECT_EQ(texture_hash(0), 61854901u);
    EXPECT_EQ(texture_hash(1), 703110734u);
    EXPECT_EQ(texture_hash(23576581), 1484688503u);
    // These inputs include ones with the top bit set. Each result must still stay below
    // 0x80000000.
    for (uint32_t v : {0x80000000u, 0xFFFFFFFFu, 0x12345678u}) EXPECT_LT(texture_hash(v), 0x80000000u);
}

TEST(TextureTables, CosineRampAndPermutation) {
    const TextureTables& t = texture_tables();
    // The ramp runs from 0 to 255, passes through 128 in the middle and never decreases.
    EXPECT_EQ(t.cosine_ramp[0], 0);
    EXPECT_EQ(t.cosine_ramp[128], 128);
    EXPECT_EQ(t.cosine_ramp[255], 255);
    EXPECT_TRUE(std::is_sorted(std::begin(t.cosine_ramp), std::end(t.cosine_ramp)));
    // A sorted copy of the first 256 entries must be exactly 0..255, so the table is a
    // permutation. Its second half must repeat the first, so indices up to 511 can be read without
    // wrapping.
    std::vector<int> seen(t.perm, t.perm + 256);
    std::sort(seen.begin(), seen.end());
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(seen[i], i);
        EXPECT_EQ(t.perm[i], t.perm[i + 256]);
    }
}

TEST(TextureTables, DirectionsFollowTheHashedAngles) {
    const TextureTables& t = texture_tables();
    uint32_t state = 23576581;
    for (int i = 0; i < 256; ++i) {
        // Each entry advances the state by three hashes, starting from this seed. The expected
        // angle is computed in double and then cast to float, so the comparison can be exact.
        state = texture_hash(texture_hash(texture_hash(state)));
        const double angle = double(state % 1000) * 0.0062831854;
        ASSERT_EQ(t.cos_g[i], float(std::cos(angle)));
        ASSERT_EQ(t.sin_g[i], float(std::sin(angle)));
    }
}

TEST(GradientNoise, ZeroAtLatticePointsAndBounded) {
    // The masks give a 16 x 16 lattice.
    noise_masks() = {15, 15};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) EXPECT_EQ(gradient_noise(7, float(x), float(y)), 0.0f);
    for (float y = 0.125f; y < 16; y += 0.75f)
        for (float x = 0.0625f; x < 16; x += 0.5f) EXPECT_LE(std::fabs(gradient_noise(7, x, y)), 1.5f);
}

TEST(GradientNoise, CellsBeyondTheTableWrapModulo256) {
    // With 1024 cells per row the lattice index reaches 1023; reading the permutation modulo
    // 256 makes cell 256 + c behave like cell c.
    noise_masks() = {1023, 63};
    // 256 + x is exactly representable for these fractions, so the two calls receive the same
    // fractional part.
    for (float x : {0.25f, 5.75f, 100.5f})  // fractions exact after adding 256
        EXPECT_EQ(gradient_noise(3, x + 256.0f, 2.5f), gradient_noise(3, x, 2.5f));
}

TEST(NoiseImage, TilesAndSetsAllBytesAlike) {
    texture_state().reset();
    set_image_size(128, 64);
    std::vector<uint32_t> img(128 * 64);
    // 8 x 4 cells set the masks to one less than each count.
    noise_image(img.data(), 8, 4, 5);
    EXPECT_EQ(noise_masks().x, 7);
    EXPECT_EQ(noise_masks().y, 3);
    bool varied = false;
    for (uint32_t p : img) {
        // Every byte must equal the low byte, so the noise value is copied into all four channels.
        ASSERT_EQ(p, (p & 255) * 0x01010101u);
        varied |= p != img[0];
    }
    EXPECT_TRUE(varied);
    EXPECT_EQ(img[0], 0x80808080u);  // lattice point: noise 0 gives 128
}

}  // namespace
