// Texels of the six cube-texture faces: directions to colours (the normaliser) or an
// image wrapped around the cube (environment).
#pragma once
#include <cstddef>
#include <cstdint>

enum CubeMode : int { kCubeNormalizer = 0, kCubeEnvironment = 1 };

// Fills face (0..5: +X, -X, +Y, -Y, +Z, -Z) of edge x edge texels, rows `pitch` bytes
// apart. Environment mode samples `image` (width x height, powers of two).
void cube_face_pixels(int face, int edge, const uint32_t* image, int width, int height,
                      int mode, uint8_t* dst, size_t pitch);
