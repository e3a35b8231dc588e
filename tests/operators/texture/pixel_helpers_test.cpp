// Packed pixel helpers against their per-byte formulas, for every kernel table the
// processor supports, on every pair of byte values.
#include <gtest/gtest.h>

#include <vector>

#include "operators/texture/pixel_helpers.h"
#include "operators/texture/pixel_kernels.h"
#include "operators/texture/texture_image.h"

namespace {

// Clamps to a byte, 0 to 255.
int sat(int v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }
// Widens a byte to 12 bits: e(255) = 65535 >> 4 = 4095, and e(128) = 2056.
int e(int v) { return (v * 257) >> 4; }
// High 16 bits of the product. For example, mulhi(e(255), e(255)) = 16769025 >> 16 = 255, and
// mulhi(e(128), e(128)) = 64, as in EdgeValues.
int mulhi(int a, int b) { return (a * b) >> 16; }
// Channel c of a packed pixel, with channel 0 in the lowest byte.
int byte(uint32_t p, int c) { return int(p >> (8 * c)) & 255; }

// 256 x 256 pixels: destination bytes d = x, source bytes s = y, each channel offset so the
// four channels of one pixel see different pairs.
struct PairImages {
    // Index i puts every d in i & 255 and every s in i >> 8, so each channel sees all 65536 (d, s)
    // pairs exactly once.
    std::vector<uint32_t> src, dst;
    PairImages() : src(65536), dst(65536) {
        for (int i = 0; i < 65536; ++i) {
            uint32_t s = 0, d = 0;
            for (int c = 0; c < 4; ++c) {
                // The 17 * c and 91 * c offsets shift each channel's pairing, so a helper that
                // mixes channels up fails.
                d |= uint32_t((i + 17 * c) & 255) << (8 * c);
                s |= uint32_t(((i >> 8) + 91 * c) & 255) << (8 * c);
            }
            src[i] = s;
            dst[i] = d;
        }
    }
};

// Runs every test once per instruction set. The image size must be 256 x 256, because the helpers
// work on a whole image of that many pixels.
class PixelHelpers : public ::testing::TestWithParam<PixelIsa> {
protected:
    void SetUp() override {
        // A set the processor lacks is skipped here, before any state is touched.
        if (!pixel_isa_supported(GetParam())) GTEST_SKIP() << "instruction set not available";
        texture_state().reset();
        set_pixel_isa(GetParam());
        set_image_size(256, 256);  // 65536 pixels: every byte pair once per channel
    }
    // Puts back the best available set, so later suites do not run on the one tested last.
    void TearDown() override { set_pixel_isa(best_pixel_isa()); }
};

using Binary = void (*)(const uint32_t*, uint32_t*);
using ByteFormula = int (*)(int d, int s);

// helper takes (source, destination) and rewrites the destination in place; formula gives the
// expected byte from the old destination byte d and the source byte s.
struct BinaryCase {
    const char* name;
    Binary helper;
    ByteFormula formula;
};

const BinaryCase kBinaryCases[] = {
    {"add_wrap", px_add_wrap, [](int d, int s) { return (d + s) & 255; }},
    {"add_clamp", px_add_clamp, [](int d, int s) { return sat(d + s); }},
    {"sub_wrap", px_sub_wrap, [](int d, int s) { return (d - s) & 255; }},
    {"sub_clamp", px_sub_clamp, [](int d, int s) { return sat(d - s); }},
    {"multiply", px_multiply, [](int d, int s) { return sat(mulhi(e(d), e(s))); }},
    {"add_signed", px_add_signed, [](int d, int s) { return sat(d + s - 128); }},
    {"multiply2x", px_multiply2x, [](int d, int s) { return sat(2 * mulhi(e(d), e(s))); }},
};

TEST_P(PixelHelpers, TwoOperandHelpersMatchFormulaOnAllBytePairs) {
    for (const BinaryCase& bc : kBinaryCases) {
        PairImages img;
        // A copy is taken first, because the helper overwrites dst and the check needs the old
        // bytes.
        const std::vector<uint32_t> before = img.dst;
        bc.helper(img.src.data(), img.dst.data());
        for (int i = 0; i < 65536; ++i)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(byte(img.dst[i], c), bc.formula(byte(before[i], c), byte(img.src[i], c)))
                    << bc.name << " d=" << byte(before[i], c) << " s=" << byte(img.src[i], c);
    }
}

TEST_P(PixelHelpers, MakeAlphaTakesBlueOfSource) {
    PairImages img;
    const std::vector<uint32_t> before = img.dst;
    px_make_alpha(img.src.data(), img.dst.data());
    for (int i = 0; i < 65536; ++i)
        ASSERT_EQ(img.dst[i], (before[i] & 0x00FFFFFFu) | (img.src[i] << 24));
}

// Colour pairs covering equal, rising, falling and extreme bytes per channel.
const uint32_t kRangeColours[][2] = {
    {0x00000000u, 0xFFFFFFFFu}, {0xFFFFFFFFu, 0x00000000u}, {0x10803FFFu, 0x10FF4000u},
    {0x7F017F80u, 0x80007FFFu}, {0x00FF0000u, 0x00FF00FFu}, {0x12345678u, 0x9ABCDEF0u},
};

TEST_P(PixelHelpers, LerpAndFromRangeMatchFormula) {
    for (const auto& colours : kRangeColours) {
        const uint32_t a = colours[0], b = colours[1];
        PairImages img;
        std::vector<uint32_t> lerped(65536), ranged(65536);
        px_lerp(img.dst.data(), lerped.data(), a, b);
        px_from_range(img.dst.data(), ranged.data(), a, b);
        // The first 256 pixels already hold every destination byte value once per channel, which
        // is all that these one-input helpers depend on.
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 4; ++c) {
                const int v = byte(img.dst[i], c), ac = byte(a, c), bc = byte(b, c);
                // For example, a = 0, b = 255, v = 128 gives 0 + (2056 * 4080 >> 16) = 127.
                ASSERT_EQ(byte(lerped[i], c), sat(ac + mulhi(e(v), (bc - ac) * 16)))
                    << "lerp v=" << v << " a=" << ac << " b=" << bc;
                // Equal bytes give a zero factor, so the result is 0 rather than a division by
                // zero; 32767 / (b - a) truncates towards zero.
                const int k = ac == bc ? 0 : 32767 / (bc - ac);
                int r = ((e(v) - e(ac)) * k) >> 11;
                // The value is first held to a signed 16-bit range and then clamped to a byte.
                r = r < -32768 ? -32768 : (r > 32767 ? 32767 : r);
                ASSERT_EQ(byte(ranged[i], c), sat(r)) << "from_range v=" << v << " a=" << ac << " b=" << bc;
            }
    }
}

TEST_P(PixelHelpers, MonoSumsAndLimits) {
    PairImages img;
    px_mono(img.src.data(), img.dst.data());
    for (int i = 0; i < 65536; ++i) {
        const uint32_t s = img.src[i];
        const int sum = sat(byte(s, 0) + byte(s, 1) + byte(s, 2) + byte(s, 3));
        ASSERT_EQ(img.dst[i], uint32_t(sum) * 0x01010101u);
    }
}

TEST_P(PixelHelpers, LutReplacesEveryByte) {
    uint8_t table[256];
    // An arbitrary non-identity table, so a kernel that skips or repeats a lookup shows.
    for (int i = 0; i < 256; ++i) table[i] = uint8_t((i * 73 + 11) ^ (i >> 3));
    PairImages img;
    const std::vector<uint32_t> before = img.dst;
    px_lut(img.dst.data(), table);
    for (int i = 0; i < 65536; ++i)
        for (int c = 0; c < 4; ++c) ASSERT_EQ(byte(img.dst[i], c), table[byte(before[i], c)]);
}

// The lookup kernel takes lengths that are no multiple of a register (or of 16 pixels) and
// leaves the pixels after them alone.
TEST_P(PixelHelpers, LutKernelTakesAnyLength) {
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = uint8_t(255 - 3 * i);
    const PairImages img;
    // Counts around multiples of 8, 16 and 32 pixels exercise the kernel's tail handling; the 8
    // extra pixels must come back unchanged.
    for (size_t n : {size_t(1), size_t(7), size_t(9), size_t(31), size_t(33), size_t(1003)}) {
        // Each count gets a fresh copy, so one run cannot mask another.
        std::vector<uint32_t> pixels(img.dst.begin(), img.dst.begin() + n + 8);
        pixel_kernels(GetParam()).lut(pixels.data(), n, table);
        for (size_t i = 0; i < n + 8; ++i)
            for (int c = 0; c < 4; ++c) {
                const int v = byte(img.dst[i], c);
                ASSERT_EQ(byte(pixels[i], c), i < n ? table[v] : v) << "n=" << n << " pixel " << i;
            }
    }
}

TEST_P(PixelHelpers, FillCopyAndInPlaceUse) {
    std::vector<uint32_t> a(65536), b(65536, 7);
    px_fill(a.data(), 0x80402010u);
    for (uint32_t p : a) ASSERT_EQ(p, 0x80402010u);
    // The fill value spreads into b, whose 7s must all be replaced.
    px_copy(a.data(), b.data());
    EXPECT_EQ(a, b);
    px_lerp(a.data(), a.data(), 0, 0xFFFFFFFFu);  // in place: 128 -> 127, 64 -> 63 ...
    EXPECT_EQ(a[100], 0x7F3F1F0Fu);
}

// The documented edge values, one row per helper and byte pair.
TEST_P(PixelHelpers, EdgeValues) {
    struct Case { Binary helper; int d, s, expected; };
    const Case cases[] = {
        {px_multiply, 255, 255, 255}, {px_multiply, 255, 0, 0}, {px_multiply, 128, 128, 64},
        {px_add_signed, 0, 0, 0},     {px_add_signed, 200, 200, 255}, {px_add_signed, 128, 77, 77},
        {px_add_signed, 77, 128, 77},
    };
    for (const Case& c : cases) {
        // The same byte goes into all four channels, so the expected pixel is just expected *
        // 0x01010101.
        std::vector<uint32_t> d(65536, uint32_t(c.d) * 0x01010101u), s(65536, uint32_t(c.s) * 0x01010101u);
        c.helper(s.data(), d.data());
        EXPECT_EQ(d[5], uint32_t(c.expected) * 0x01010101u) << c.d << " " << c.s;
    }
    std::vector<uint32_t> v(65536, 0x00FF40C0u), out(65536);
    px_from_range(v.data(), out.data(), 0x55555555u, 0x55555555u);  // equal bytes give 0
    EXPECT_EQ(out[3], 0u);
    px_from_range(v.data(), out.data(), 0xFFFFFFFFu, 0);  // inverts
    // With a = 255 and b = 0 the factor is 32767 / -255 = -128. For the byte 0x40 this gives (1028
    // - 4095) * -128 >> 11 = 191 = 0xBF, and for 0xC0 it gives 63 = 0x3F.
    EXPECT_EQ(out[3], 0xFF00BF3Fu);
    px_mono(v.data(), out.data());
    // The bytes sum to 0 + 255 + 64 + 192 = 511, which clamps to 255 in every channel.
    EXPECT_EQ(out[3], 0xFFFFFFFFu);
}

TEST_P(PixelHelpers, ColorRangeDispatch) {
    std::vector<uint32_t> src(65536, 0x40C0FF10u), dst(65536, 0x12345678u);
    px_color_range(src.data(), dst.data(), 0, 0xFFFFFFFFu, 3);  // unknown mode: untouched
    EXPECT_EQ(dst[9], 0x12345678u);
    px_color_range(src.data(), dst.data(), 0, 0xFFFFFFFFu, kFromRange);
    // From 0 to 255 the factor is 128, so r = e(v) * 128 >> 11 gives back v, and the source passes
    // through unchanged.
    EXPECT_EQ(dst[9], 0x40C0FF10u);
    // Mono: channels weighted by colour 1 (blue only), summed, tinted by colour 2.
    px_color_range(src.data(), dst.data(), 0x000000FFu, 0x0000FF00u, kMono);
    EXPECT_EQ(dst[9], 0x00000E00u);  // blue 16 -> 15, grey 15 tinted into green: 14
}

// Each instantiation is named after its kernel table; a set the processor lacks is skipped in
// SetUp.
INSTANTIATE_TEST_SUITE_P(Isa, PixelHelpers,
                         ::testing::Values(PixelIsa::Scalar, PixelIsa::Sse2, PixelIsa::Avx2, PixelIsa::Avx512),
                         [](const auto& info) { return std::string(pixel_kernels(info.param).name); });

}  // namespace
