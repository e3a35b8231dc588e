// Cube-face texels: the normaliser's colours and the environment's sampling.
#include <gtest/gtest.h>

#include <vector>

#include "operators/texture/cube_faces.h"

namespace {

std::vector<uint32_t> face(int f, int edge, int mode, const uint32_t* image = nullptr, int w = 0, int h = 0) {
    std::vector<uint32_t> out(size_t(edge) * edge, 0xDEADBEEFu);
    cube_face_pixels(f, edge, image, w, h, mode, reinterpret_cast<uint8_t*>(out.data()), size_t(edge) * 4);
    return out;
}

TEST(CubeFaces, NormalizerCornerTexelsByHand) {
    // Edge 64, first texel: u = v = -0.984375. On +X the direction is (1, 0.984375, 0.984375),
    // |d| = 1.714049..., k = 74.385...: blue = green = trunc(73.22 + 127.5) = 200, red 201.
    EXPECT_EQ(face(0, 64, kCubeNormalizer)[0], 0xFFC9C8C8u);
    // -Z at the same texel: (0.984375, 0.984375, -1): blue = trunc(-74.385 + 127.5) = 53.
    EXPECT_EQ(face(5, 64, kCubeNormalizer)[0], 0xFFC8C835u);
}

TEST(CubeFaces, EveryTexelWrittenAndNormalsPointOutwards) {
    for (int f = 0; f < 6; ++f) {
        const std::vector<uint32_t> px = face(f, 64, kCubeNormalizer);
        const uint32_t centre = px[32 * 64 + 32];
        // The face's main axis dominates its centre texel.
        const int axis_byte[6] = {2, 2, 1, 1, 0, 0};
        const int value = int(centre >> (8 * axis_byte[f])) & 255;
        EXPECT_EQ(value, f % 2 == 0 ? 254 : 0) << "face " << f;
        for (uint32_t p : px) ASSERT_EQ(p >> 24, 255u);
    }
}

TEST(CubeFaces, EnvironmentOfAUniformImageIsUniform) {
    std::vector<uint32_t> image(64 * 128, 0x80402010u);
    for (int f = 0; f < 6; ++f)
        for (uint32_t p : face(f, 128, kCubeEnvironment, image.data(), 64, 128)) ASSERT_EQ(p, 0x80402010u);
}

}  // namespace
