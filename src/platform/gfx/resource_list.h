// DeviceResourceList: the handle slots whose objects must be released before a device
// reset. Owners keep an object pointer in a slot; after a reset the slot is null and the
// owner re-creates the object on next use. The creation wrappers register what they
// create in the default pool.
#pragma once
#include "platform/gfx/device.h"

#include <vector>

namespace gfx {

struct DeviceResourceList {
    struct Slot {
        void* address;
        void (*release)(void* address);  // releases *address and nulls it
    };
    std::vector<Slot> slots;
    void reset() { slots.clear(); }
};

DeviceResourceList& device_resources();

// The list's part of a session: start, stop and reset all forget every slot (releasing the
// objects is their owners' business, before their device goes).
void device_resources_start();
void device_resources_stop();
void device_resources_reset();

namespace detail {
void register_slot(void* address, void (*release)(void*));
void unregister_slot(void* address);
template <class T> void release_slot(void* address) {
    T** slot = static_cast<T**>(address);
    if (*slot) (*slot)->release();
    *slot = nullptr;
}
}  // namespace detail

// Registers a slot (an earlier occurrence of the same slot is moved to the end).
template <class T> void device_resource_register(T** slot) {
    detail::register_slot(slot, &detail::release_slot<T>);
}

// Releases the slot's object, nulls the slot and removes it from the list.
template <class T> void device_resource_release(T** slot) {
    detail::unregister_slot(slot);
    detail::release_slot<T>(slot);
}

// Releases every registered slot's object, nulls the slots and empties the list.
void device_resources_release_all();

// Creation wrappers: the device call with the caller's arguments; on success a
// default-pool object's slot is registered.
Result create_texture(Device& device, uint32_t width, uint32_t height, uint32_t levels,
                      uint32_t usage, Format format, Pool pool, Texture** slot);
Result create_cube_texture(Device& device, uint32_t edge, uint32_t levels, uint32_t usage,
                           Format format, Pool pool, CubeTexture** slot);
Result create_vertex_buffer(Device& device, uint32_t length, uint32_t usage, uint32_t fvf,
                            Pool pool, VertexBuffer** slot);
Result create_index_buffer(Device& device, uint32_t length, uint32_t usage, Format format,
                           Pool pool, IndexBuffer** slot);
// State blocks never survive a reset: registered whenever the call succeeds.
Result end_state_block(Device& device, StateBlock** slot);

}  // namespace gfx
