// Helpers shared by the mesh tests.
#pragma once
#include "operators/mesh/mesh.h"

#include <array>

// Copies vertex i's x, y and z out of the packed positions array, three floats per vertex.
inline std::array<float, 3> position(const Mesh& m, int32_t i) {
    return {m.positions[3 * i], m.positions[3 * i + 1], m.positions[3 * i + 2]};
}

// Writes the same three slots; i is not range-checked.
inline void set_position(Mesh& m, int32_t i, float x, float y, float z) {
    m.positions[3 * i] = x;
    m.positions[3 * i + 1] = y;
    m.positions[3 * i + 2] = z;
}
