// A MatPass's vertex shader, assembled from fixed fragments into a vs_2_0 token stream:
// the header (dcl_position v0, dcl_texcoord v1, dcl_normal v2, def c64 = 0, 0.5, 1, 0),
// one fragment per VS byte in the order Position, Color 0, Color 1, Texcoord 0,
// Texcoord 1, Point size, Fog coord, and the end token. Every fragment uses only
// instructions version 1.1 also has, so the shell may convert the stream.
//
// Constants: c0-c3 world·view·projection and c4-c7 world·view (transposed), c8/c9 the
// colours, c10/c11 texture scale and offset, c12 point size and fog parameters, c14 the
// light position in object space, c15 the light colour.
#pragma once
#include <cstdint>
#include <vector>

struct VertexShaderBytes {
    uint8_t position, color0, color1, texcoord0, texcoord1, point_size, fog;
};

std::vector<uint32_t> assemble_vertex_shader(const VertexShaderBytes& bytes);
