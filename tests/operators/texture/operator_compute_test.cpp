// Generator, filter and combiner computes on small non-square images.
#include <gtest/gtest.h>

#include <vector>

#include "operators/texture/image_cache.h"
#include "operators/texture/pixel_helpers.h"
#include "operators/texture/sampler.h"
#include "operators/texture/texture_filters.h"
#include "operators/texture/texture_generators.h"
#include "operators/texture/texture_image.h"
#include "operators/texture/texture_noise.h"
#include "params_fixture.h"

namespace {

using Image = std::vector<uint32_t>;

// Each test starts with cleared texture state and cache and a 128 x 64 image. The computes read
// that global size instead of taking one as a parameter.
struct ComputeTest : ::testing::Test {
    static constexpr int W = 128, H = 64;
    void SetUp() override {
        texture_state().reset();
        image_cache().reset();
        set_image_size(W, H);
    }
    static Image blank() { return Image(W * H, 0); }
    // Bytes vary with position and channel, so misplaced pixels and channels show.
    static Image pattern() {
        Image img(W * H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                img[y * W + x] = uint32_t(x * 2) | uint32_t(y * 4) << 8 | uint32_t((x * y) & 255) << 16 |
                                 uint32_t((x + 3 * y) & 255) << 24;
        return img;
    }
    static uint32_t at(const Image& img, int x, int y) { return img[y * W + x]; }
};

TEST_F(ComputeTest, FlatAndColorRange) {
    Image out = blank();
    flat_compute(out.data(), flat_params(0x11223344u));
    for (uint32_t p : out) ASSERT_EQ(p, 0x11223344u);
    Image in = pattern();
    // Mapping from colour 0 to white with kFromRange leaves every byte unchanged.
    color_compute(in.data(), out.data(), color_params(0, 0xFFFFFFFFu, kFromRange));  // identity
    EXPECT_EQ(out, in);
}

TEST_F(ComputeTest, CloudsOctaveRange) {
    struct Case { int m, level, lev_count, top, bottom; };
    // In rows 1, 3 and 5 bottom equals top minus lev_count, and in row 4 that difference is
    // clamped at 0.
    const Case cases[] = {
        {256, 0, 7, 7, 0},   // default: octaves 7 down to 0
        {256, 9, 7, 7, 0},   // Level above L: all octaves
        {256, 2, 3, 5, 2},
        {64, 0, 255, 5, 0},  // bottom would be negative
        {1024, 0, 7, 9, 2},
    };
    for (const Case& c : cases) {
        const CloudsOctaves o = clouds_octaves(c.m, c.level, c.lev_count);
        EXPECT_EQ(o.top, c.top) << c.m << " " << c.level << " " << c.lev_count;
        EXPECT_EQ(o.bottom, c.bottom) << c.m << " " << c.level << " " << c.lev_count;
    }
}

TEST_F(ComputeTest, CloudsWithPersistenceZeroIsTheTopOctaveOnly) {
    CloudsParams p = clouds_defaults();
    p.persistence = 0;
    p.amplitude = 4;  // amp 1: the top octave spans 0..255
    p.seed = 3;
    Image out = blank();
    clouds_compute(out.data(), p);
    // The octave range is computed here from H, not from W.
    const CloudsOctaves o = clouds_octaves(H, p.level, p.lev_count);
    Image expected = blank();
    // The top octave is sized W >> top by H >> top cells, and its seed is 3 * 32 + top. The two
    // px_lerp calls below reproduce the two one-step byte drops.
    noise_image(expected.data(), W >> o.top, H >> o.top, 3 * 32 + o.top);
    // Lower octaves get amplitude 0 (lo = hi = 128) and add nothing; the top octave's
    // mapping onto 0..255 and the final mapping from colour 0 to 255 each lower a byte by one.
    px_lerp(expected.data(), expected.data(), 0, 0xFFFFFFFFu);
    px_lerp(expected.data(), expected.data(), 0, 0xFFFFFFFFu);
    EXPECT_EQ(out, expected);
}

TEST_F(ComputeTest, Gradient) {
    Image out = blank();
    // When all four corners share a colour, the output is that colour everywhere, whichever blend
    // mode is used.
    gradient_compute(out.data(), gradient_params(0x10203040u, 0x10203040u, 0x10203040u, 0x10203040u, 1));
    for (uint32_t p : out) ASSERT_EQ(p, 0x10203040u);
    // Blue: A 0, B 255, C 0, D 255 horizontally; green: A 0, C 255 vertically over H.
    gradient_compute(out.data(), gradient_params(0, 0xFFu, 0xFF00u, 0xFFFFu, 0));
    EXPECT_EQ(at(out, 0, 0), 0u);
    EXPECT_EQ(at(out, 127, 0) & 255, uint32_t((255 * 254) >> 8));  // fx = 127*256/128 = 254
    EXPECT_EQ((at(out, 0, 63) >> 8) & 255, uint32_t((255 * 252) >> 8));  // fy = 63*256/64 = 252
    // Row 32 of 64 gives fy = 128, so green is (255 * 128) >> 8 = 127.
    EXPECT_EQ((at(out, 5, 32) >> 8) & 255, uint32_t((255 * 128) >> 8));
    gradient_compute(out.data(), gradient_params(0, 0xFFu, 0, 0xFFu, 1));  // cosine: ramp[fx]
    // Column 64 gives fx = 128, which in the cosine mode is read through the ramp.
    EXPECT_EQ(at(out, 64, 9) & 255, uint32_t((255 * texture_tables().cosine_ramp[128]) >> 8));
}

TEST_F(ComputeTest, Rect) {
    Image in = pattern(), out = blank();
    rect_compute(in.data(), out.data(), rect_defaults());
    // The default rectangle covers the whole image in white.
    for (uint32_t p : out) ASSERT_EQ(p, 0xFFFFFFFFu);
    rect_compute(in.data(), out.data(), rect_params(0x01020304u, 64, 128, 127, 191));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inside = x >= 32 && x < 64 && y >= 32 && y < 48;
            // Pixels outside the region copy the input, so only the rectangle is painted.
            ASSERT_EQ(at(out, x, y), inside ? 0x01020304u : at(in, x, y)) << x << "," << y;
        }
    rect_compute(in.data(), out.data(), rect_params(0x01020304u, 100, 100, 20, 20));  // End below Start
    // With End below Start nothing is painted, and the output equals the input.
    EXPECT_EQ(out, in);
}

TEST_F(ComputeTest, PixelsDotsFollowTheHash) {
    Image in = blank(), out = blank();
    pixels_compute(in.data(), out.data(), pixels_params(0, 0xFFFFFFFFu, 32, 9));  // 32 -> one dot
    // h gives the dot's colour index from its low byte. s = hash(h), masked to W * H - 1 (8191,
    // valid because 8192 is a power of two), gives the dot's position.
    const uint32_t h = texture_hash(9), s = texture_hash(h);
    Image expected = blank();
    // A colour index of 0 leaves the pixel at 0 and does not run it through lerp_colour.
    expected[s & (W * H - 1)] = (h & 255) == 0 ? 0 : lerp_colour(h & 255, 0, 0xFFFFFFFFu);
    EXPECT_EQ(out, expected);
    Image capped = blank(), twenty = blank();
    pixels_compute(in.data(), capped.data(), pixels_params(0, 0xFFFFFFFFu, 31, 9));
    pixels_compute(in.data(), twenty.data(), pixels_params(0, 0xFFFFFFFFu, 20, 9));
    // A count of 31 gives exactly the same image as 20.
    EXPECT_EQ(capped, twenty);
}

TEST_F(ComputeTest, AddCombinesFurtherInputs) {
    Image a = pattern(), b = pattern(), out = blank();
    auto inputs = [&](int i) -> const uint32_t* { return i == 1 ? b.data() : nullptr; };
    // Sub wrap; "From range" with colour 255 passes every byte unchanged.
    TexAddParams p = add_params(2, 0xFFFFFFFFu, 0xFFFFFFFFu, kFromRange);
    // a and b are the same image, so subtracting them gives 0 in every byte.
    add_compute(a.data(), out.data(), p, 2, inputs);
    for (uint32_t v : out) ASSERT_EQ(v, 0u);
    p.mode = 7;  // Make alpha: blue of input 1 into alpha, the rest of input 0 kept
    add_compute(a.data(), out.data(), p, 2, inputs);
    // a keeps its blue, green and red, and b's blue is shifted into the alpha byte.
    for (int i = 0; i < W * H; ++i) ASSERT_EQ(out[i], (a[i] & 0xFFFFFFu) | (b[i] << 24));
    p.mode = 1;  // one input: only the mapping by colour 1
    p.color_mode = kIntoRange;
    add_compute(a.data(), out.data(), p, 1, inputs);
    // Pixel (64, 0) has blue 128 in the pattern.
    EXPECT_EQ(at(out, 64, 0) & 255, 127u);  // 128 -> 127 with the default colours
}

TEST_F(ComputeTest, GlowCurveAndCone) {
    uint8_t curve[256];
    // glow_curve fills a 256-entry byte table from its two parameters.
    glow_curve(128, 128, curve);
    // a = b = 0.501953125: nearly the identity.
    const int expected[][2] = {{0, 0}, {64, 63}, {128, 127}, {192, 191}, {255, 255}};
    for (const auto& e : expected) EXPECT_NEAR(curve[e[0]], e[1], 1) << e[0];
    Image out = blank();
    GlowParams p = glow_defaults();
    glow_compute(out.data(), p);
    // Centre (64, 32), radii 65 and 33: the spot peaks at the centre and is 0 outside.
    EXPECT_EQ(at(out, 64, 32), 0xFEFEFEFEu);
    EXPECT_EQ(at(out, 0, 0), 0u);
    EXPECT_EQ(at(out, 127, 63), 0u);
    p.radius[0] = p.radius[1] = 0;  // radius 0 divides by 1
    glow_compute(out.data(), p);
    EXPECT_EQ(at(out, 64, 32), 0xFEFEFEFEu);
    // With both radii 0 only the centre pixel lights up, and its neighbour is 0.
    EXPECT_EQ(at(out, 65, 32), 0u);
}

TEST_F(ComputeTest, DistortWithNeutralMapReproducesSource) {
    // A map byte of 0x80 means no displacement. This holds with smoothing on, and with smoothing
    // off plus clamping.
    Image src = pattern(), map(W * H, 0x80808080u), out = blank();
    auto inputs = [&](int) -> const uint32_t* { return map.data(); };
    for (uint8_t mode : {uint8_t(kDistortDirect), uint8_t(kDistortDirect | kDistortNoSmooth | kDistortClamp)}) {
        distort_compute(src.data(), out.data(), {mode, 64}, inputs);
        EXPECT_EQ(out, src) << int(mode);
    }
    // Direct, Height 64: a map value of 128 + 3 moves by 3 pixels.
    std::fill(map.begin(), map.end(), 0x80808083u);
    distort_compute(src.data(), out.data(), {uint8_t(kDistortDirect | kDistortNoSmooth), 64}, inputs);
    EXPECT_EQ(at(out, 10, 20), at(src, 13, 23));
    // 126 + 3 = 129 wraps to column 1 of 128, and 62 + 3 = 65 wraps to row 1 of 64.
    EXPECT_EQ(at(out, 126, 62), at(src, 1, 1));  // wraps
}

TEST_F(ComputeTest, DistortDerivateOfARamp) {
    // Only the map's blue byte is non-zero, and it equals the column.
    Image src = pattern(), map(W * H), out = blank();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) map[y * W + x] = uint32_t(x);  // blue rises by 1 per column
    auto inputs = [&](int) -> const uint32_t* { return map.data(); };
    // dx = (256 * ((-4) / 2 + (-2))) / 4 = -256: one pixel left; dy = 0 (the blue channel
    // does not change down a column).
    distort_compute(src.data(), out.data(), {uint8_t(kDistortNoSmooth), 64}, inputs);
    EXPECT_EQ(at(out, 10, 7), at(src, 9, 7));
}

TEST_F(ComputeTest, RotZoom) {
    Image in = pattern(), out = blank();
    rotzoom_compute(in.data(), out.data(), rotzoom_defaults());
    EXPECT_EQ(out, in);
    // A square image is needed so that rows and columns can swap. The size change applies to every
    // compute that follows.
    set_image_size(64, 64);  // a quarter turn maps output columns onto source rows
    Image sq(64 * 64), rot(64 * 64);
    for (int i = 0; i < 64 * 64; ++i) sq[i] = uint32_t(i);
    RotZoomParams p = rotzoom_defaults();
    p.rotate = 64;
    rotzoom_compute(sq.data(), rot.data(), p);
    // hc = trunc(256 * cos(pi/2)) = 0, hs = 256: X = 32*256 - y'*256, Y = 32*256 + x'*256.
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j)
            ASSERT_EQ(rot[i * 64 + j], uint32_t((j * 64) + ((64 - i) & 63))) << j << "," << i;
}

TEST_F(ComputeTest, BlurKernel) {
    int32_t taps[257];
    // The middle argument is the amplitude, where 16 means 1.0. At width 1 the radius is 1 and
    // only the centre tap is set to 65536, which is 1.0 with 16 fractional bits.
    EXPECT_EQ(blur_kernel(1, 16, taps), 1);
    EXPECT_EQ(taps[0], 0);
    EXPECT_EQ(taps[1], 65536);
    EXPECT_EQ(taps[2], 0);
    // Width 0 gives radius 0 and a single full tap.
    EXPECT_EQ(blur_kernel(0, 16, taps), 0);
    EXPECT_EQ(taps[0], 65536);
    const int r = blur_kernel(16, 16, taps);
    EXPECT_EQ(r, 8);
    int sum = 0;
    for (int k = 0; k <= 2 * r; ++k) sum += taps[k];
    // The taps may round, so their sum is allowed within 17 of 65536.
    EXPECT_NEAR(sum, 65536, 17);
    EXPECT_EQ(taps[0], 0);
    // The centre tap is 65536 * (65536 / 524288) = 8192, which is 1/8 of the gain at radius 8.
    EXPECT_EQ(taps[8], int32_t(float(65536) * (float(65536) / float(65536 * 8))));
}

// Blur against a direct per-tap sample_image sum, for every direction and edge mode.
TEST_F(ComputeTest, BlurMatchesPerTapSampling) {
    Image in = pattern(), out = blank(), tmp = blank();
    // The low two bits choose the direction: 2 is horizontal only, 1 is vertical only, and 0 is
    // both. Bit 4 switches sample_image to edge flags 3. Widths 0 and 200 cover the smallest and a
    // very wide kernel.
    for (uint8_t mode : {0, 1, 2, 4, 5, 6}) {
        for (uint8_t width : {0, 1, 5, 16, 200}) {
            const BlurParams p{mode, width, 23};
            blur_compute(in.data(), out.data(), p);
            int32_t taps[257];
            const int r = blur_kernel(width, 23, taps);
            const unsigned flags = (mode & 4) ? 3u : 0u;
            auto pass = [&](const Image& src, Image& dst, bool horizontal) {
                for (int i = 0; i < H; ++i)
                    for (int j = 0; j < W; ++j) {
                        int64_t sum[4] = {};
                        // Sample positions are whole pixels in 1/256 units, with one sample per
                        // tap from -r to r.
                        for (int k = -r; k <= r; ++k) {
                            const uint32_t s = horizontal ? sample_image(src.data(), (j + k) * 256, i * 256, flags)
                                                          : sample_image(src.data(), j * 256, (i + k) * 256, flags);
                            for (int c = 0; c < 4; ++c) sum[c] += int64_t(taps[k + r]) * ((s >> (8 * c)) & 255);
                        }
                        uint32_t px = 0;
                        // A channel sum at or above 1 << 24 saturates to 255. Anything lower drops
                        // its 16 fraction bits.
                        for (int c = 0; c < 4; ++c) px |= uint32_t(sum[c] >= (1 << 24) ? 255 : sum[c] >> 16) << (8 * c);
                        dst[i * W + j] = px;
                    }
            };
            Image expected = blank();
            if ((mode & 3) == 2) pass(in, expected, true);
            else if ((mode & 3) == 1) pass(in, expected, false);
            else {
                // The two-way blur is checked as a horizontal pass into tmp followed by a vertical
                // pass on tmp.
                pass(in, tmp, true);
                pass(tmp, expected, false);
            }
            ASSERT_EQ(out, expected) << "mode " << int(mode) << " width " << int(width);
        }
    }
}

TEST_F(ComputeTest, BlurGain) {
    Image in(W * H, 0x01407FFFu), out = blank();
    blur_compute(in.data(), out.data(), {2, 1, 32});  // Width 1: centre tap only, Amp 2.0
    // At Amp 2.0 each byte doubles and saturates: 0xFF stays 0xFF, 0x7F becomes 0xFE, 0x40 becomes
    // 0x80, and 0x01 becomes 0x02.
    EXPECT_EQ(out[77], 0x0280FEFFu);
    blur_compute(in.data(), out.data(), {0, 0, 16});  // Width 0: identity
    EXPECT_EQ(out, in);
}

TEST_F(ComputeTest, BlendMasks) {
    Image a = pattern(), b(W * H), mask(W * H, 0), out = blank();
    for (int i = 0; i < W * H; ++i) b[i] = ~a[i];
    auto inputs = [&](int i) -> const uint32_t* { return i == 1 ? b.data() : mask.data(); };
    // A mask of 0 gives a multiplied by full white.
    blend_compute(a.data(), out.data(), inputs);
    Image expected = a, full(W * H, 0xFFFFFFFFu), w254(W * H, 0xFEFEFEFEu);
    px_multiply(full.data(), expected.data());
    EXPECT_EQ(out, expected);
    std::fill(mask.begin(), mask.end(), 0x000000FFu);  // only the blue byte counts
    // A mask blue of 255 gives b multiplied by 0xFE in every byte, so b's weight is 254 and not
    // 255.
    blend_compute(a.data(), out.data(), inputs);
    expected = b;
    px_multiply(w254.data(), expected.data());
    EXPECT_EQ(out, expected);
}

}  // namespace
