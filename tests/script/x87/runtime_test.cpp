// The runtime objects compiled scripts use: generator, helpers, masks, constants.
#include "platform/ia32/machine.h"
#include "script/script_runtime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Checks the runtime objects compiled scripts rely on: the random generator and its Gaussian
// pairs, the truncation mask table, script_pow, and the float constants. It also checks the
// feature word. SetUp initialises and resets the runtime before each test, so each test starts
// from the generator's reset seed. Constants are read through the machine's host mapping of
// runtime addresses.
class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(script_runtime_init());
        script_runtime().reset();
    }
};

// Raw bit pattern, so comparisons tell -0.0 from 0.0 and see exact NaN bits.
uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, 8);
    return b;
}

// Each exponent e (0..2047) selects two uint32 masks. m[1] is ANDed into the high word and m[0]
// into the low word, dropping the fraction bits below the binary point.
double truncated(double v) {
    const uint64_t b = bits(v);
    const int e = int((b >> 52) & 0x7FF);
    const uint32_t* m = trunc_mask_table() + 2 * e;
    const uint64_t r = (b & (uint64_t(m[1]) << 32 | 0xFFFFFFFFull)) & ((uint64_t(0xFFFFFFFF) << 32) | m[0]);
    double out;
    std::memcpy(&out, &r, 8);
    return out;
}

TEST_F(Runtime, GeneratorStartsAtSeedTwo) {
    EXPECT_EQ(script_rng_seed(), 2u);
    EXPECT_EQ(script_rng_step(), 41u);
    EXPECT_EQ(script_rng_seed(), 5490048u);
}

// The second call returns the cached half of the pair, so the seed stays unchanged. Over 20000
// draws, the mean must be within 0.05 of 0 and the mean square within 0.05 of 1.
TEST_F(Runtime, GaussReturnsBothValuesOfAPair) {
    const double first = double(script_gauss());
    const uint32_t seed = script_rng_seed();
    const double second = double(script_gauss());
    EXPECT_EQ(script_rng_seed(), seed);  // the cached value costs no step
    EXPECT_NE(first, second);
    EXPECT_TRUE(std::isfinite(first) && std::isfinite(second));
    // Mean and deviation over many values.
    double sum = 0, sq = 0;
    const int n = 20000;
    for (int i = 0; i < n; ++i) {
        const double v = double(script_gauss());
        sum += v;
        sq += v * v;
    }
    EXPECT_NEAR(sum / n, 0.0, 0.05);
    EXPECT_NEAR(sq / n, 1.0, 0.05);
}

TEST_F(Runtime, TruncationMasksCutTheFraction) {
    struct Case { double in, out; };
    // Bits are compared, so -0.5 must become +0.0, not -0.0, and -2.5 truncates toward zero to
    // -2.0.
    for (const Case& c : {Case{-0.5, 0.0}, Case{-2.5, -2.0}, Case{1e300, 1e300}, Case{2.999, 2.0},
                          Case{-1.0, -1.0}, Case{4503599627370495.5, 4503599627370495.0},
                          Case{1.5e-320, 0.0}, Case{INFINITY, INFINITY}}) {
        EXPECT_EQ(bits(truncated(c.in)), bits(c.out)) << c.in;
    }
    EXPECT_TRUE(std::isnan(truncated(NAN)));
}

TEST_F(Runtime, PowFollowsTheSignRules) {
    struct Case { double a, b, want; };
    // Also covers 0 to the power NaN giving 1 and 0 to the power -1 giving infinity.
    for (const Case& c : {Case{-2, 3, -8}, Case{-2, 2, 4}, Case{0, 0, 1}, Case{0, -1, INFINITY},
                          Case{0, 2, 0}, Case{2, 10, 1024}, Case{9, 0.5, 3}, Case{0, NAN, 1},
                          Case{2, -1, 0.5}}) {
        EXPECT_EQ(double(script_pow(c.a, c.b)), c.want) << c.a << "^" << c.b;
    }
    // A negative base with a fractional exponent must give exactly this NaN bit pattern, with the
    // sign bit set.
    EXPECT_EQ(bits(double(script_pow(-2, 0.5))), 0xFFF8000000000000ull);
    EXPECT_NEAR(double(script_pow(10, 0.3)), std::pow(10.0, 0.3), 1e-15);
}

TEST_F(Runtime, FloatConstantsAndFeatures) {
    const ScriptRuntimeAddresses& a = script_runtime().addr;
    float f[4];
    // The four floats are consecutive from float_one, which the next check confirms for
    // float_minus_one.
    for (int i = 0; i < 4; ++i) std::memcpy(&f[i], ia32::machine().host(a.float_one + 4 * i), 4);
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], -1.0f);
    EXPECT_EQ(f[2], 0.5f);
    EXPECT_EQ(f[3], 0.000030517578125f);
    EXPECT_EQ(a.float_minus_one, a.float_one + 4);
    EXPECT_EQ(script_runtime().cpu_features, read_cpu_features());
    EXPECT_TRUE(read_cpu_features() & (1u << 15));  // every x86-64 processor has CMOV
}

}  // namespace
