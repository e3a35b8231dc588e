/*
 * Tests spline blocks held as flat uint32 vectors: a header of parameter count and key count, then
 * for each key its time followed by one value per parameter, all stored as float bits. spline_eval
 * is checked for clamping outside the keys, ties, unsorted keys, non-uniform tangents and bad
 * input. spline_edit, spline_reorder and spline_sort_order are checked on the same layout.
 * Malformed headers read as an absent block.
 */
#include "operators/spline/spline.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <initializer_list>
#include <vector>

namespace {

// One key for TestSpline: its time and the values for its columns.
struct Key {
    float time;
    std::vector<float> values;
};

struct TestSpline {
    SplineData s;
    // Writes the header {params, key count}, then each key's time and values as raw float bits, in
    // the order given, with no sorting.
    TestSpline(int params, std::initializer_list<Key> keys) {
        s = {uint32_t(params), uint32_t(keys.size())};
        for (const Key& k : keys) {
            s.push_back(std::bit_cast<uint32_t>(k.time));
            for (float v : k.values) s.push_back(std::bit_cast<uint32_t>(v));
        }
    }
    // Leaves the vector empty, which the tests use as "no block".
    TestSpline() = default;
};

TEST(SplineEval, Cases) {
    struct Case { const char* name; TestSpline* spline; int param; float x; float want; };
    TestSpline one(1, {{2, {7}}});
    TestSpline two(1, {{0, {0}}, {1, {10}}});
    TestSpline hump(1, {{0, {0}}, {1, {1}}, {2, {0}}});
    TestSpline hump_unsorted(1, {{2, {0}}, {0, {0}}, {1, {1}}});
    // Two keys at time 0: the later one is taken as the previous key, so x = 0 gives 5.
    TestSpline ties(1, {{0, {1}}, {0, {5}}, {1, {5}}});
    // Two keys at time 1: the earlier one is taken as the next key, so x just below 1 approaches
    // 3.
    TestSpline next_ties(1, {{0, {0}}, {1, {3}}, {1, {9}}});
    TestSpline empty;
    TestSpline no_keys(2, {});
    // Outside the keys the end value holds. A missing column, an empty block, no keys or a NaN
    // time all give 0.
    const Case cases[] = {
        {"one key before", &one, 0, -5, 7},
        {"one key after", &one, 0, 5, 7},
        {"two keys middle", &two, 0, 0.5f, 5},
        {"before the first key", &two, 0, -1, 0},
        {"after the last key", &two, 0, 2, 10},
        {"a key at x is prev", &hump, 0, 1, 1},
        {"unsorted at a key", &hump_unsorted, 0, 1, 1},
        {"later of equal times is prev", &ties, 0, 0, 5},
        {"earlier of equal times is next", &next_ties, 0, 0.999999f, 3},
        {"missing column", &two, 1, 0.5f, 0},
        {"negative column", &two, -1, 0.5f, 0},
        {"no block", &empty, 0, 0.5f, 0},
        {"no keys", &no_keys, 0, 0.5f, 0},
        {"time NaN", &two, 0, std::nanf(""), 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(spline_eval(c.spline->s, c.param, c.x), c.want, 1e-4f) << c.name;
}

// Exact equality: spline_eval puts the keys in time order before interpolating, so storage order
// cannot change the result.
TEST(SplineEval, UnsortedKeysEvaluateAsSorted) {
    TestSpline sorted(2, {{0, {0, 1}}, {1, {2, -1}}, {3, {1, 4}}, {4, {5, 0}}});
    TestSpline shuffled(2, {{3, {1, 4}}, {0, {0, 1}}, {4, {5, 0}}, {1, {2, -1}}});
    for (float x = -1; x < 5; x += 0.25f)
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(spline_eval(sorted.s, j, x), spline_eval(shuffled.s, j, x)) << x;
}

TEST(SplineEval, UsesNonUniformTangents) {
    // Keys at 0, 1, 3 with values 0, 1, 3: tangent at 1 from before is
    // (3 - 0)·(3 - 1)/(3 - 0) = 2, at 3 (no after) 3 - 1 = 2: a straight line.
    TestSpline line(1, {{0, {0}}, {1, {1}}, {3, {3}}});
    EXPECT_NEAR(spline_eval(line.s, 0, 2), 2, 1e-6f);
    // Without the scaling the middle would bulge away from 2.
    TestSpline curve(1, {{0, {0}}, {1, {1}}, {3, {0}}, {4, {-5}}});
    const float mid = spline_eval(curve.s, 0, 2);
    // m0 = (0 - 0)·2/3 = 0, m1 = (-5 - 1)·2/3 = -4, s = 0.5:
    // 1 + 0.25·(0 - 3 - 0 + 4) + 0.125·(2 - 0 + 0 - 4) = 1.
    EXPECT_NEAR(mid, 1.0f, 1e-6f);
}

// The byte size is 8 header bytes plus 4 × keys × (1 + params). After key 0 is removed that is 8 +
// 4·2·3 = 32, and key 0 is now the old key 1.
TEST(SplineEdit, SizesAndContents) {
    TestSpline t(2, {{0, {1, 2}}, {1, {3, 4}}, {2, {5, 6}}});
    ASSERT_TRUE(spline_edit(t.s, 0, -1, false, false));
    EXPECT_EQ(spline_key_count(t.s), 2);
    EXPECT_EQ(spline_param_count(t.s), 2);
    EXPECT_EQ(spline_byte_size(t.s), 32);
    EXPECT_EQ(spline_key_value(t.s, 0, 1), 4);

    ASSERT_TRUE(spline_edit(t.s, -1, 0, true, true));  // drop column 0, add key and column
    EXPECT_EQ(spline_key_count(t.s), 3);
    EXPECT_EQ(spline_param_count(t.s), 2);
    // The kept keys keep their times. Column 1 moves to column 0, the new column is zero, and the
    // new key is all zeros at the end.
    EXPECT_EQ(spline_byte_size(t.s), 8 + 4 * 3 * 3);
    const std::vector<uint32_t> want = {2, 3, std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(4.0f), 0,
                                        std::bit_cast<uint32_t>(2.0f), std::bit_cast<uint32_t>(6.0f), 0,
                                        0, 0, 0};
    EXPECT_EQ(t.s, want);

    // Indices out of range are ignored, and the call still succeeds.
    ASSERT_TRUE(spline_edit(t.s, 7, 9, false, false));  // out of range: nothing removed
    EXPECT_EQ(t.s, want);
}

TEST(SplineEdit, CreatesAMissingBlock) {
    TestSpline t;
    // An empty vector is given a header of 0 parameters and 0 keys (8 bytes). Adding a key adds
    // only its time word, making 12 bytes.
    ASSERT_TRUE(spline_edit(t.s, -1, -1, false, false));
    EXPECT_EQ(spline_byte_size(t.s), 8);
    EXPECT_EQ(t.s, (std::vector<uint32_t>{0, 0}));
    ASSERT_TRUE(spline_edit(t.s, -1, -1, true, false));
    EXPECT_EQ(spline_key_count(t.s), 1);
    EXPECT_EQ(spline_byte_size(t.s), 12);
}

TEST(SplineReorder, MovesKeysAndColumns) {
    TestSpline t(3, {{0, {1, 2, 3}}, {1, {4, 5, 6}}});
    // Each entry names the old key or column for that new position, and repeats are allowed: both
    // new keys copy old key 1, and new column 0 is old column 2.
    const int32_t keys[] = {1, 1}, params[] = {2, 0, 1};
    ASSERT_TRUE(spline_reorder(t.s, keys, params));
    EXPECT_EQ(spline_key_time(t.s, 0), 1);
    EXPECT_EQ(spline_key_value(t.s, 0, 0), 6);
    EXPECT_EQ(spline_key_value(t.s, 1, 2), 5);

    // Key 2 does not exist, so the call fails and the block is left as it was.
    const int32_t bad[] = {0, 2};
    EXPECT_FALSE(spline_reorder(t.s, bad, params));
    EXPECT_EQ(spline_key_value(t.s, 0, 0), 6);
}

// Times 3, 1, 2e9, 1, -2 sort to indices 4, 1, 3, 0, 2. The two keys at time 1 keep their original
// order.
TEST(SplineSortOrder, OrdersByTimeAndKeepsAPermutation) {
    TestSpline t(0, {{3, {}}, {1, {}}, {2e9f, {}}, {1, {}}, {-2, {}}});
    std::vector<int32_t> order = {0, 1, 2, 3, 4};
    spline_sort_order(t.s, order);
    EXPECT_EQ(order, (std::vector<int32_t>{4, 1, 3, 0, 2}));
}

// The header words are read as signed counts, and the vector length must equal exactly 2 + keys ×
// (1 + params). Otherwise every query reads zero.
TEST(SplineData, MalformedBlocksCountAsNeverCreated) {
    const std::vector<SplineData> bad = {
        {1},
        {1, 1, 0},                   // one word short
        {0, 1, 0, 0},                // one word long
        {0xFFFFFFFFu, 0},            // negative params
        {0, 0x80000000u},            // negative keys
        {0x40000000u, 0x40000000u},  // size overflows
    };
    for (const SplineData& s : bad) {
        EXPECT_EQ(spline_key_count(s), 0) << s.size();
        EXPECT_EQ(spline_param_count(s), 0) << s.size();
        EXPECT_EQ(spline_byte_size(s), 0) << s.size();
        EXPECT_EQ(spline_eval(s, 0, 0), 0) << s.size();
    }
    // Editing a malformed block starts from an empty one, so adding a key yields 0 parameters and
    // one key at time 0.
    SplineData fixed = bad[1];
    ASSERT_TRUE(spline_edit(fixed, -1, -1, true, false));
    EXPECT_EQ(fixed, (SplineData{0, 1, 0}));
}

// spline_clear empties the block but keeps its storage, while spline_free releases it. A freed
// block evaluates to 0.
TEST(SplineData, FreeAndClear) {
    TestSpline t(1, {{0, {5}}});
    EXPECT_EQ(spline_param_count(t.s), 1);
    spline_clear(t.s);
    EXPECT_EQ(spline_byte_size(t.s), 0);
    EXPECT_GT(t.s.capacity(), 0u);
    spline_free(t.s);
    EXPECT_EQ(t.s.capacity(), 0u);
    EXPECT_EQ(spline_eval(t.s, 0, 0), 0);
}

}  // namespace
