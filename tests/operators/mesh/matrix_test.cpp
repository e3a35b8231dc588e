/*
 * Checks the matrix helpers on points treated as row vectors. Angles are in turns, so 0.25 is a
 * quarter turn and 1.0 a full one. A product applies its left operand first.
 */
#include "operators/mesh/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Each coordinate is compared within 1e-5 to absorb rounding from sines and cosines.
void expect_point(Vec3 got, Vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-5f);
    EXPECT_NEAR(got.y, want.y, 1e-5f);
    EXPECT_NEAR(got.z, want.z, 1e-5f);
}

TEST(Matrix, RotationsTurnAxesAsRowVectors) {
    struct Case { Matrix m; Vec3 in, out; };
    const Case cases[] = {
        {matrix_rotation_x(0.25f), {0, 1, 0}, {0, 0, 1}},
        {matrix_rotation_y(0.25f), {0, 0, 1}, {1, 0, 0}},
        {matrix_rotation_z(0.25f), {1, 0, 0}, {0, 1, 0}},
        {matrix_rotation_z(1.0f), {1, 2, 3}, {1, 2, 3}},
        {matrix_scale(2, 3, 4), {1, 1, 1}, {2, 3, 4}},
        {matrix_translation(1, 2, 3), {1, 1, 1}, {2, 3, 4}},
    };
    for (const Case& c : cases) expect_point(transform_point(c.in, c.m), c.out);
    // An eighth of a turn is π/4; with row vectors +sin sits at row 1, column 2 and −sin at row 2,
    // column 1.
    EXPECT_FLOAT_EQ(matrix_rotation_x(0.125f).m[1][2], std::sin(3.14159265f / 4));
    EXPECT_FLOAT_EQ(matrix_rotation_x(0.125f).m[2][1], -std::sin(3.14159265f / 4));
}

TEST(Matrix, ProductAppliesLeftFirst) {
    const Matrix s = matrix_scale(2, 2, 2), t = matrix_translation(1, 0, 0);
    // Scaling then translating gives 1·2 + 1 = 3; translating first gives (1 + 1)·2 = 4.
    expect_point(transform_point({1, 0, 0}, matrix_multiply(s, t)), {3, 0, 0});
    expect_point(transform_point({1, 0, 0}, matrix_multiply(t, s)), {4, 0, 0});
}

TEST(Matrix, FromSrtScalesRotatesThenTranslates) {
    // The nine values are scale, rotation in turns and translation, three each.
    const float srt[9] = {2, 1, 1, 0, 0, 0.25f, 5, 6, 7};
    // (1,0,0) scaled to (2,0,0), turned about Z to (0,2,0), moved by (5,6,7).
    expect_point(transform_point({1, 0, 0}, matrix_from_srt(srt)), {5, 8, 7});
    const float xy[9] = {1, 1, 1, 0.25f, 0.25f, 0, 0, 0, 0};
    // X first: (0,1,0) -> (0,0,1); then Y: (0,0,1) -> (1,0,0).
    expect_point(transform_point({0, 1, 0}, matrix_from_srt(xy)), {1, 0, 0});
}

TEST(Matrix, TransposeSwapsRowsAndColumns) {
    // A translation holds its offset in row 3, so the transpose moves it to column 3 and leaves
    // the old zero at m[3][0].
    const Matrix t = matrix_transpose(matrix_translation(1, 2, 3));
    EXPECT_EQ(t.m[0][3], 1);
    EXPECT_EQ(t.m[2][3], 3);
    EXPECT_EQ(t.m[3][0], 0);
}

}  // namespace
