#include "operators/mesh/mesh_buffers.h"

#include "operators/mesh/mesh_vertices.h"
#include "platform/gfx/resource_list.h"

#include <cstring>

namespace {

// Locks the whole buffer with discard: its old contents are not read back.
template <typename Buffer, typename Fill>
bool refill(Buffer& buffer, Fill fill) {
    void* data = nullptr;
    if (gfx::failed(buffer.lock(0, 0, &data, gfx::D3DLOCK_DISCARD))) return false;
    fill(data);
    return gfx::succeeded(buffer.unlock());
}

// A slot's buffer of the wanted length is kept (rebuilding a mesh of unchanged size creates
// nothing); any other is released and a new one created.
template <typename Buffer, typename Create>
bool fit(Buffer** slot, uint32_t bytes, Create create) {
    if (*slot && (*slot)->length() == bytes) return true;
    gfx::device_resource_release(slot);
    return gfx::succeeded(create());
}

bool build(gfx::Device& device, gfx::VertexBuffer** vertex_slot, gfx::IndexBuffer** index_slot,
           Mesh& mesh) {
    mesh_normals(mesh);
    if (!mesh_has_geometry(mesh) || !mesh.normals || mesh.vertex_count <= 0 ||
        mesh.triangle_count <= 0)
        return false;
    const uint32_t vertex_bytes = uint32_t(mesh.vertex_count) * kMeshVertexStride;
    const uint32_t index_bytes = uint32_t(mesh.triangle_count) * 12;
    return fit(vertex_slot, vertex_bytes,
               [&] {
                   return gfx::create_vertex_buffer(device, vertex_bytes, gfx::D3DUSAGE_WRITEONLY,
                                                    kMeshVertexFormat, gfx::D3DPOOL_DEFAULT, vertex_slot);
               }) &&
           refill(**vertex_slot, [&](void* data) { mesh_fill_vertices(mesh, static_cast<float*>(data)); }) &&
           fit(index_slot, index_bytes,
               [&] {
                   return gfx::create_index_buffer(device, index_bytes, gfx::D3DUSAGE_WRITEONLY,
                                                   gfx::D3DFMT_INDEX32, gfx::D3DPOOL_DEFAULT, index_slot);
               }) &&
           refill(**index_slot, [&](void* data) { std::memcpy(data, mesh.triangles.get(), index_bytes); });
}

}  // namespace

bool mesh_build_buffers(gfx::Device& device, gfx::VertexBuffer** vertex_slot,
                        gfx::IndexBuffer** index_slot, MeshBufferInfo& info, Mesh& mesh) {
    info = MeshBufferInfo{};
    if (!build(device, vertex_slot, index_slot, mesh)) {
        gfx::device_resource_release(vertex_slot);
        gfx::device_resource_release(index_slot);
        return false;
    }
    info = {mesh.vertex_count, mesh.triangle_count, kMeshVertexFormat, kMeshVertexStride};
    return true;
}
