/*
 * Keeps one process-wide list of handle slots and releases their objects on demand. The creation
 * wrappers call the device first, then register the caller's slot only when the call succeeded,
 * left a non-null object and used the default pool; state blocks are registered whatever the pool.
 * Each slot is stored with a release function instantiated for its object type, so objects of
 * mixed types are released through a plain void pointer. After a release the slots are null, which
 * owners take as the cue to re-create.
 */
#include "platform/gfx/resource_list.h"

#include <algorithm>

namespace gfx {

DeviceResourceList& device_resources() {
    // A function-local static is built on first use, so the list exists before any registration,
    // whatever the initialisation order.
    static DeviceResourceList list;
    return list;
}

void device_resources_start() { device_resources_reset(); }

void device_resources_stop() { device_resources_reset(); }

void device_resources_reset() { device_resources().reset(); }

namespace detail {

void unregister_slot(void* address) {
    auto& s = device_resources().slots;
    s.erase(std::remove_if(s.begin(), s.end(),
                           [&](const DeviceResourceList::Slot& e) { return e.address == address; }),
            s.end());
}

void register_slot(void* address, void (*release)(void*)) {
    unregister_slot(address);
    device_resources().slots.push_back({address, release});
}

}  // namespace detail

void device_resources_release_all() {
    // Releasing may run owner code that registers again; work on a copy.
    std::vector<DeviceResourceList::Slot> slots;
    slots.swap(device_resources().slots);
    // The live list is already empty while these run, so a release that registers a slot again
    // lands in the fresh list, not in the one being walked.
    for (const auto& s : slots) s.release(s.address);
}

template <class T> static Result registered(Result r, Pool pool, T** slot) {
    if (succeeded(r) && *slot && pool == D3DPOOL_DEFAULT) device_resource_register(slot);
    return r;
}

Result create_texture(Device& device, uint32_t width, uint32_t height, uint32_t levels,
                      uint32_t usage, Format format, Pool pool, Texture** slot) {
    return registered(device.create_texture(width, height, levels, usage, format, pool, slot),
                      pool, slot);
}

Result create_cube_texture(Device& device, uint32_t edge, uint32_t levels, uint32_t usage,
                           Format format, Pool pool, CubeTexture** slot) {
    return registered(device.create_cube_texture(edge, levels, usage, format, pool, slot), pool,
                      slot);
}

Result create_vertex_buffer(Device& device, uint32_t length, uint32_t usage, uint32_t fvf,
                            Pool pool, VertexBuffer** slot) {
    return registered(device.create_vertex_buffer(length, usage, fvf, pool, slot), pool, slot);
}

Result create_index_buffer(Device& device, uint32_t length, uint32_t usage, Format format,
                           Pool pool, IndexBuffer** slot) {
    return registered(device.create_index_buffer(length, usage, format, pool, slot), pool, slot);
}

Result end_state_block(Device& device, StateBlock** slot) {
    Result r = device.end_state_block(slot);
    if (succeeded(r) && *slot) device_resource_register(slot);
    return r;
}

}  // namespace gfx
