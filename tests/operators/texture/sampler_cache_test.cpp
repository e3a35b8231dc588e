// The sampler's flags and the image cache's keys, pins and replacement.
#include <gtest/gtest.h>

#include <vector>

#include "operators/texture/image_cache.h"
#include "operators/texture/sampler.h"
#include "operators/texture/texture_image.h"

namespace {

// A 256 x 64 image whose pixel (x, y) holds x in blue, y in green and 200 in alpha.
std::vector<uint32_t> coordinate_image(int w, int h) {
    // Only channels below 256 fit, because x and y each take a single byte; alpha 0xC8 marks
    // pixels that were really sampled.
    std::vector<uint32_t> img(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img[size_t(y) * w + x] = 0xC8000000u | uint32_t(y) << 8 | uint32_t(x);
    return img;
}

struct SamplerTest : ::testing::Test {
    void SetUp() override {
        texture_state().reset();
        set_image_size(256, 64);
        img = coordinate_image(256, 64);
    }
    std::vector<uint32_t> img;
};

// Masks are size - 1, the maximum coordinates are (size - 1) in 8.8 fixed point, and row_shift is
// log2 of the width.
TEST_F(SamplerTest, SetImageSizeDerivesMasksAndShift) {
    const ImageSize& s = image_size();
    EXPECT_EQ(s.x_mask, 255);
    EXPECT_EQ(s.y_mask, 63);
    EXPECT_EQ(s.max_x, 255 * 256);
    EXPECT_EQ(s.max_y, 63 * 256);
    EXPECT_EQ(s.row_shift, 8);
    set_image_size(1024, 64);
    EXPECT_EQ(image_size().row_shift, 10);
}

TEST_F(SamplerTest, PointSamplingWrapsClampsAndMirrors) {
    // Coordinates are 8.8 fixed point, and the pixel is the value >> 8.
    struct Case { int32_t x, y; unsigned flags; int px, py; };
    const Case cases[] = {
        {5 * 256 + 255, 3 * 256, 0, 5, 3},                 // fraction ignored
        {-256, -256, 0, 255, 63},                         // wrap by mask, arithmetic shift
        {300 * 256, 70 * 256, 0, 44, 6},
        {-5000, 90 * 256, kSampleClampX | kSampleClampY, 0, 63},
        {400 * 256, -1, kSampleClampX | kSampleClampY, 255, 0},
        {256 * 256 + 10 * 256, 0, kSampleMirror, 245, 0},  // odd tile mirrored
        {512 * 256 + 10 * 256, 64 * 256 + 2 * 256, kSampleMirror, 10, 61},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sample_image(img.data(), c.x, c.y, c.flags), 0xC8000000u | uint32_t(c.py) << 8 | uint32_t(c.px))
            << c.x << "," << c.y << " flags " << c.flags;
}

TEST_F(SamplerTest, BilinearPerChannelArithmetic) {
    // Each corner lights a different channel, so each output channel shows a single weight
    // product.
    std::vector<uint32_t> two(256 * 64, 0);
    two[0] = 0x000000FFu;    // (0, 0)
    two[1] = 0x0000FF00u;    // (1, 0)
    two[256] = 0x00FF0000u;  // (0, 1)
    two[257] = 0xFF000000u;  // (1, 1)
    // fx = 64, fy = 192: top = (255*192)>>8 = 191 / (255*64)>>8 = 63; then *(64) / *(192) >> 8
    const uint32_t p = sample_image(two.data(), 64, 192, kSampleFilter);
    EXPECT_EQ(p & 255, uint32_t((191 * 64) >> 8));
    EXPECT_EQ((p >> 8) & 255, uint32_t((63 * 64) >> 8));
    EXPECT_EQ((p >> 16) & 255, uint32_t((((255 * 192) >> 8) * 192) >> 8));
    EXPECT_EQ(p >> 24, uint32_t((((255 * 64) >> 8) * 192) >> 8));
}

TEST_F(SamplerTest, FilteringAtLastColumnWrapsUnlessClamped) {
    // x = 255.5. Without clamping, the right neighbour wraps to column 0, whose blue is 0.
    const int32_t x = 255 * 256 + 128;
    // Blue: (255 * 128 + 0 * 128) >> 8 = 127 with wrap; clamped x stays on column 255.
    EXPECT_EQ(sample_image(img.data(), x, 0, kSampleFilter) & 255, 127u);
    EXPECT_EQ(sample_image(img.data(), x, 0, kSampleFilter | kSampleClampX) & 255, 255u);
}

// Entries are keyed by the address of a key and by the current image size; the 80 distinct ints
// give enough addresses for 64 entries plus extras.
struct CacheTest : ::testing::Test {
    void SetUp() override {
        texture_state().reset();
        image_cache().reset();
        set_image_size(64, 128);
    }
    void TearDown() override { image_cache().reset(); }
    int keys[80];
};

TEST_F(CacheTest, FindAcquireAndSizesAreSeparateEntries) {
    EXPECT_EQ(image_cache_find(&keys[0]), nullptr);
    uint32_t* a = image_cache_acquire(&keys[0]);
    EXPECT_EQ(image_cache_find(&keys[0]), a);
    EXPECT_EQ(image_cache_acquire(&keys[0]), a);
    // The pixel count stays 8192, but the width and height differ, so the lookup misses.
    set_image_size(128, 64);  // same pixel count, other size: another entry
    EXPECT_EQ(image_cache_find(&keys[0]), nullptr);
    uint32_t* b = image_cache_acquire(&keys[0]);
    EXPECT_NE(a, b);
    EXPECT_EQ(image_cache_count(), 2u);
    set_image_size(64, 128);
    EXPECT_EQ(image_cache_find(&keys[0]), a);
    image_cache_clear();
    EXPECT_EQ(image_cache_count(), 0u);
    EXPECT_EQ(image_cache_find(&keys[0]), nullptr);
}

// Once 64 entries are filled, a new key takes over an existing entry instead of growing the cache.
TEST_F(CacheTest, SixtyFifthImageEvictsFirstUnpinnedAfterCursor) {
    std::vector<uint32_t*> bufs;
    for (int i = 0; i < 64; ++i) bufs.push_back(image_cache_acquire(&keys[i]));
    image_cache_pin(bufs[0]);
    image_cache_pin(bufs[1]);
    uint32_t* b = image_cache_acquire(&keys[64]);
    // Replacement skips pinned entries from the cursor onwards and reuses the first free buffer.
    EXPECT_EQ(b, bufs[2]);  // entries 0 and 1 are pinned
    EXPECT_EQ(image_cache_find(&keys[2]), nullptr);
    EXPECT_EQ(image_cache_find(&keys[0]), bufs[0]);
    // The next replacement starts after the entry just reused, so entry 3 goes rather than entry 2
    // again.
    EXPECT_EQ(image_cache_acquire(&keys[65]), bufs[3]);  // the cursor moved on
    EXPECT_EQ(image_cache_count(), 64u);
    image_cache_unpin(bufs[0]);
    EXPECT_EQ(image_cache().entries[0].pin, 0u);
}

TEST_F(CacheTest, ReplacedEntryOfOtherSizeGetsNewBuffer) {
    for (int i = 0; i < 64; ++i) image_cache_acquire(&keys[i]);
    set_image_size(1024, 1024);
    // Entry 0 is reused, but its buffer must be reallocated to the new 1024 x 1024 size.
    image_cache_acquire(&keys[70]);
    EXPECT_EQ(image_cache().entries[0].width, 1024);
    EXPECT_EQ(image_cache().entries[0].image.pixel_count(), 1024u * 1024u);
}

TEST_F(CacheTest, AllPinnedGrowsInsteadOfOverwriting) {
    std::vector<uint32_t*> bufs;
    for (int i = 0; i < 64; ++i) {
        bufs.push_back(image_cache_acquire(&keys[i]));
        image_cache_pin(bufs.back());
    }
    // Every entry is pinned, so the cache grows to 65 entries and every old buffer survives.
    uint32_t* extra = image_cache_acquire(&keys[64]);
    EXPECT_EQ(image_cache_count(), 65u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(image_cache_find(&keys[i]), bufs[i]);
    EXPECT_NE(extra, nullptr);
    // Pinning a buffer looked up at another size does nothing.
    set_image_size(128, 128);
    // This lookup is made at 128 x 128, so it finds no entry and entry 5 stays pinned.
    image_cache_unpin(bufs[5]);
    set_image_size(64, 128);
    EXPECT_EQ(image_cache().entries[5].pin, kImagePinned);
}

}  // namespace
