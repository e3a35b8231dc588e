#include "operators/mesh/mesh_buffers.h"

#include "operators/mesh/mesh_vertices.h"
#include "platform/gfx/resource_list.h"

namespace {

// A slot's buffer of the wanted length is kept (rebuilding a mesh of unchanged size creates
// nothing); any other is released and a new one created.
template <typename Buffer, typename Create>
bool fit(Buffer** slot, uint32_t bytes, Create create) {
    if (*slot && (*slot)->length() == bytes) return true;
    gfx::device_resource_release(slot);
    return gfx::succeeded(create());
}

// Locks the whole buffer with discard: its old contents are not read back.
template <typename Buffer>
void* lock_all(Buffer& buffer) {
    void* data = nullptr;
    return gfx::succeeded(buffer.lock(0, 0, &data, gfx::D3DLOCK_DISCARD)) ? data : nullptr;
}

bool build(gfx::Device& device, gfx::VertexBuffer** vertex_slot, gfx::IndexBuffer** index_slot,
           Mesh& mesh) {
    mesh.normals.reset();  // built or not, the normals go into the vertex buffer only
    if (!mesh_has_geometry(mesh) || mesh.vertex_count <= 0 || mesh.triangle_count <= 0) return false;
    const uint32_t vertex_bytes = uint32_t(mesh.vertex_count) * kMeshVertexStride;
    const uint32_t index_bytes = uint32_t(mesh.triangle_count) * 12;
    if (!fit(vertex_slot, vertex_bytes,
             [&] {
                 return gfx::create_vertex_buffer(device, vertex_bytes, gfx::D3DUSAGE_WRITEONLY, kMeshVertexFormat,
                                                  gfx::D3DPOOL_DEFAULT, vertex_slot);
             }) ||
        !fit(index_slot, index_bytes, [&] {
            return gfx::create_index_buffer(device, index_bytes, gfx::D3DUSAGE_WRITEONLY, gfx::D3DFMT_INDEX32,
                                            gfx::D3DPOOL_DEFAULT, index_slot);
        }))
        return false;
    // Both buffers are written by the passes that work out the normals.
    void* vertices = lock_all(**vertex_slot);
    void* indices = vertices ? lock_all(**index_slot) : nullptr;
    if (!indices) {
        if (vertices) (*vertex_slot)->unlock();
        return false;
    }
    const bool built = mesh_build_vertices(mesh, static_cast<float*>(vertices), static_cast<int32_t*>(indices));
    const bool vertices_unlocked = gfx::succeeded((*vertex_slot)->unlock());
    const bool indices_unlocked = gfx::succeeded((*index_slot)->unlock());
    return built && vertices_unlocked && indices_unlocked;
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
