/*
 * Builds 4x4 transforms for row vectors from scale, rotations in turns and translation, and
 * combines, transposes and applies them. Each builder starts from the identity and overwrites only
 * the cells its transform uses. matrix_from_srt multiplies the builders' results left to right, so
 * scale acts first and translation last.
 */
#include "operators/mesh/matrix.h"

#include <cmath>
#include <numbers>

namespace {

// Cosine and sine of an angle in turns.
void turn_cos_sin(float turns, float& c, float& s) {
    // Turns become radians in double before the results are narrowed to float; a quarter turn
    // gives an angle of π/2, a cosine near 0 and a sine of 1.
    const double angle = 2.0 * std::numbers::pi * static_cast<double>(turns);
    c = static_cast<float>(std::cos(angle));
    s = static_cast<float>(std::sin(angle));
}

}  // namespace

Matrix matrix_identity() {
    Matrix r{};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1.0f;
    return r;
}

Matrix matrix_scale(float sx, float sy, float sz) {
    Matrix r = matrix_identity();
    r.m[0][0] = sx;
    r.m[1][1] = sy;
    r.m[2][2] = sz;
    return r;
}

Matrix matrix_translation(float tx, float ty, float tz) {
    Matrix r = matrix_identity();
    r.m[3][0] = tx;
    r.m[3][1] = ty;
    r.m[3][2] = tz;
    return r;
}

Matrix matrix_rotation_x(float turns) {
    float c, s;
    turn_cos_sin(turns, c, s);
    Matrix r = matrix_identity();
    // A quarter turn sends the point (0, 1, 0) to y' = c ≈ 0 and z' = s = 1, so y turns towards z.
    r.m[1][1] = c;
    r.m[1][2] = s;
    r.m[2][1] = -s;
    r.m[2][2] = c;
    return r;
}

Matrix matrix_rotation_y(float turns) {
    float c, s;
    turn_cos_sin(turns, c, s);
    Matrix r = matrix_identity();
    r.m[0][0] = c;
    r.m[0][2] = -s;
    r.m[2][0] = s;
    r.m[2][2] = c;
    return r;
}

Matrix matrix_rotation_z(float turns) {
    float c, s;
    turn_cos_sin(turns, c, s);
    Matrix r = matrix_identity();
    r.m[0][0] = c;
    r.m[0][1] = s;
    r.m[1][0] = -s;
    r.m[1][1] = c;
    return r;
}

Matrix matrix_multiply(const Matrix& a, const Matrix& b) {
    // r is built apart from a and b, so passing the destination's own value as a, as
    // matrix_from_srt does, gives the right product.
    Matrix r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            r.m[i][j] = sum;
        }
    return r;
}

Matrix matrix_transpose(const Matrix& a) {
    Matrix r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r.m[i][j] = a.m[j][i];
    return r;
}

Matrix matrix_from_srt(const float srt[9]) {
    Matrix r = matrix_scale(srt[0], srt[1], srt[2]);
    r = matrix_multiply(r, matrix_rotation_x(srt[3]));
    r = matrix_multiply(r, matrix_rotation_y(srt[4]));
    r = matrix_multiply(r, matrix_rotation_z(srt[5]));
    return matrix_multiply(r, matrix_translation(srt[6], srt[7], srt[8]));
}

Vec3 transform_point(const Vec3& p, const Matrix& m) {
    // Column 3 is never read: w is taken as 1 and nothing is divided.
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}
