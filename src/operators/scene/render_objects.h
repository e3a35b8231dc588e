// Device objects an operator keeps between frames (a Model's buffers, a MatPass's state
// blocks and shader, a VidTex's texture). Each kind is a record type T; render_object<T>
// finds or makes the record of one operator. Records hold handle slots that the device
// resource list may null before a reset; the owners re-create on next use.
#pragma once
#include <memory>
#include <unordered_map>

class Operator;

namespace render_detail {
struct Records {
    virtual ~Records() = default;
    virtual void forget(const Operator* op) = 0;
    virtual void clear() = 0;
};
void register_records(Records* records);
}  // namespace render_detail

template <class T>
T& render_object(const Operator& op) {
    struct Table : render_detail::Records {
        std::unordered_map<const Operator*, std::unique_ptr<T>> map;
        Table() { render_detail::register_records(this); }
        void forget(const Operator* o) override { map.erase(o); }
        void clear() override { map.clear(); }
    };
    static Table table;
    std::unique_ptr<T>& slot = table.map[&op];
    if (!slot) slot = std::make_unique<T>();
    return *slot;
}

// Releases the records of one operator (when it is destroyed) or of all of them.
void render_objects_forget(const Operator& op);
void render_objects_release_all();
