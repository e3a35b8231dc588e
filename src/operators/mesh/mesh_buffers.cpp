#include "operators/mesh/mesh_buffers.h"

#include "operators/mesh/mesh_vertices.h"
#include "platform/gfx/resource_list.h"

#include <cstring>

namespace {

bool fill_vertices(gfx::VertexBuffer& buffer, const Mesh& mesh) {
    void* data = nullptr;
    if (gfx::failed(buffer.lock(0, 0, &data, gfx::D3DLOCK_DISCARD))) return false;
    mesh_fill_vertices(mesh, static_cast<float*>(data));
    return gfx::succeeded(buffer.unlock());
}

bool fill_indices(gfx::IndexBuffer& buffer, const Mesh& mesh) {
    void* data = nullptr;
    if (gfx::failed(buffer.lock(0, 0, &data, gfx::D3DLOCK_DISCARD))) return false;
    std::memcpy(data, mesh.triangles.get(), size_t(mesh.triangle_count) * 12);
    return gfx::succeeded(buffer.unlock());
}

bool build(gfx::Device& device, gfx::VertexBuffer** vertex_slot, gfx::IndexBuffer** index_slot,
           Mesh& mesh) {
    mesh_normals(mesh);
    if (!mesh_has_geometry(mesh) || !mesh.normals || mesh.vertex_count <= 0 ||
        mesh.triangle_count <= 0)
        return false;
    const uint32_t vertex_bytes = uint32_t(mesh.vertex_count) * kMeshVertexStride;
    const uint32_t index_bytes = uint32_t(mesh.triangle_count) * 12;
    return gfx::succeeded(gfx::create_vertex_buffer(device, vertex_bytes, gfx::D3DUSAGE_WRITEONLY,
                                                    kMeshVertexFormat, gfx::D3DPOOL_DEFAULT,
                                                    vertex_slot)) &&
           fill_vertices(**vertex_slot, mesh) &&
           gfx::succeeded(gfx::create_index_buffer(device, index_bytes, gfx::D3DUSAGE_WRITEONLY,
                                                   gfx::D3DFMT_INDEX32, gfx::D3DPOOL_DEFAULT,
                                                   index_slot)) &&
           fill_indices(**index_slot, mesh);
}

}  // namespace

bool mesh_build_buffers(gfx::Device& device, gfx::VertexBuffer** vertex_slot,
                        gfx::IndexBuffer** index_slot, MeshBufferInfo& info, Mesh& mesh) {
    gfx::device_resource_release(vertex_slot);
    gfx::device_resource_release(index_slot);
    info = MeshBufferInfo{};
    if (!build(device, vertex_slot, index_slot, mesh)) {
        gfx::device_resource_release(vertex_slot);
        gfx::device_resource_release(index_slot);
        return false;
    }
    info = {mesh.vertex_count, mesh.triangle_count, kMeshVertexFormat, kMeshVertexStride};
    return true;
}
