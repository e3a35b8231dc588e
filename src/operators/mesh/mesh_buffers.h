// Turning the current mesh into device buffers for drawing.
#pragma once
#include "operators/mesh/mesh.h"
#include "platform/gfx/device.h"

struct MeshBufferInfo {
    int32_t vertex_count = 0;
    int32_t triangle_count = 0;
    uint32_t fvf = 0;     // 0x112 once built
    uint32_t stride = 0;  // 32 once built
};

// Computes the normals (into the vertex buffer only: the mesh is left without them) and
// fills a write-only vertex buffer (position and normal of each vertex's representative,
// its own texture coordinates) and a 32-bit index buffer, both in
// the default pool and registered for release before a device reset. A slot's buffer of
// the length needed is locked with discard and refilled; any other is released and a new
// one created. Builds nothing (slots null, info zero, false) for a mesh without geometry
// or when a device call fails.
bool mesh_build_buffers(gfx::Device& device, gfx::VertexBuffer** vertex_slot,
                        gfx::IndexBuffer** index_slot, MeshBufferInfo& info,
                        Mesh& mesh = current_mesh());
