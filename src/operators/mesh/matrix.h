// 4x4 matrices of single-precision floats, row-major, used with row vectors: a point p
// becomes p·M, so x' = x·m00 + y·m10 + z·m20 + m30, and A·B applies A first. This is the
// fixed-function transform convention; matrices go to the device unchanged.
#pragma once

struct Matrix {
    float m[4][4];
};

struct Vec3 {
    float x, y, z;
};

Matrix matrix_identity();
Matrix matrix_scale(float sx, float sy, float sz);
Matrix matrix_translation(float tx, float ty, float tz);
// Angles in turns (1.0 is a full revolution).
Matrix matrix_rotation_x(float turns);
Matrix matrix_rotation_y(float turns);
Matrix matrix_rotation_z(float turns);
Matrix matrix_multiply(const Matrix& a, const Matrix& b);  // a·b: a applies first
Matrix matrix_transpose(const Matrix& a);
// S·Rx·Ry·Rz·T from {scale x, y, z, rotation x, y, z (turns), translation x, y, z}.
Matrix matrix_from_srt(const float srt[9]);
Vec3 transform_point(const Vec3& p, const Matrix& m);
