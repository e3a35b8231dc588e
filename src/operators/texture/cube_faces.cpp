/*
 * Fills one cube-texture face row by row: each texel centre, as (u, v) in -1..1, becomes a
 * direction for that face, and the direction becomes either a packed normal colour or a bilinear
 * sample of an image. face_direction, normal_colour and environment_colour are pure helpers called
 * once per texel by cube_face_pixels, and nothing is kept between calls.
 */
#include "operators/texture/cube_faces.h"

#include <cmath>

namespace {

struct Direction {
    float x, y, z;
};

// The face's own axis is fixed at +1 or -1 and u, v fill the other two components; y is -v on
// faces 0, 1, 4 and 5. Face 5 and any value outside 0..4 give the -Z face.
Direction face_direction(int face, float u, float v) {
    switch (face) {
        case 0: return {1.0f, -v, -u};
        case 1: return {-1.0f, -v, u};
        case 2: return {u, 1.0f, v};
        case 3: return {u, -1.0f, -v};
        case 4: return {u, -v, 1.0f};
        default: return {-u, -v, -1.0f};
    }
}

float length(Direction d) { return float(std::sqrt(double(d.x * d.x + d.y * d.y + d.z * d.z))); }

uint32_t normal_colour(Direction d) {
    const float len = length(d);
    // k scales the unit vector to 127.5, so after the 127.5 offset a component of +1 gives 255, -1
    // gives 0 and 0 gives 127. A zero-length direction gives 127 in every colour byte.
    const float k = len == 0.0f ? 0.0f : 127.5f / len;
    const uint32_t b = uint32_t(int(d.z * k + 127.5f)), g = uint32_t(int(d.y * k + 127.5f));
    const uint32_t r = uint32_t(int(d.x * k + 127.5f));
    return b | g << 8 | r << 16 | 0xFF000000u;
}

// Each byte sampled bilinearly on its own at (s * width, t * height), wrapping by the masks.
uint32_t environment_colour(Direction d, const uint32_t* image, int width, int height) {
    const float len = length(d);
    // Only x and y of the unit direction are used, mapped from -1..1 to 0..1, so directions that
    // differ only in the sign of z sample the same point.
    const float s = (d.x / len + 1.0f) / 2.0f, t = (d.y / len + 1.0f) / 2.0f;
    const float px = s * float(width), py = t * float(height);
    const int ix = int(px), iy = int(py);
    const float fx = px - float(ix), fy = py - float(iy);
    // The masks wrap the neighbours because both sizes are powers of two. For example, with width
    // 256 and ix 255, x1 wraps to 0.
    const int x0 = ix & (width - 1), x1 = (ix + 1) & (width - 1);
    const int y0 = iy & (height - 1), y1 = (iy + 1) & (height - 1);
    const uint32_t p00 = image[size_t(y0) * width + x0], p10 = image[size_t(y0) * width + x1];
    const uint32_t p01 = image[size_t(y1) * width + x0], p11 = image[size_t(y1) * width + x1];
    uint32_t out = 0;
    for (int c = 0; c < 32; c += 8) {
        auto ch = [c](uint32_t p) { return float((p >> c) & 255); };
        const float top = ch(p00) * (1.0f - fx) + ch(p10) * fx;
        const float bottom = ch(p01) * (1.0f - fx) + ch(p11) * fx;
        // Truncation rounds down: a blend of 10 and 11 at fx 0.5 stores 10.
        out |= uint32_t(int(top * (1.0f - fy) + bottom * fy)) << c;
    }
    return out;
}

}  // namespace

void cube_face_pixels(int face, int edge, const uint32_t* image, int width, int height,
                      int mode, uint8_t* dst, size_t pitch) {
    // For edge 4, step is 0.5 and the texel centres fall at -0.75, -0.25, 0.25 and 0.75.
    const float step = 2.0f / float(edge);
    // Rows and columns advance by step while below 1; the counts bound the walk as well, so
    // rounding can never add a texel beyond the face.
    float v = step / 2.0f - 1.0f;
    for (int row = 0; row < edge && v < 1.0f; ++row, v += step) {
        uint32_t* texel = reinterpret_cast<uint32_t*>(dst + size_t(row) * pitch);
        float u = step / 2.0f - 1.0f;
        for (int col = 0; col < edge && u < 1.0f; ++col, u += step) {
            const Direction d = face_direction(face, u, v);
            texel[col] = mode == kCubeNormalizer ? normal_colour(d)
                                                 : environment_colour(d, image, width, height);
        }
    }
}
