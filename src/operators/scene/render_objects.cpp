/*
 * Keeps every record table that render_object<T> creates, so one operator's records, or the
 * records of every kind, can be dropped in one call.
 */
#include "operators/scene/render_objects.h"

#include <vector>

namespace {
std::vector<render_detail::Records*>& tables() {
    static std::vector<render_detail::Records*> list;
    return list;
}
}  // namespace

void render_detail::register_records(Records* records) { tables().push_back(records); }

void render_objects_forget(const Operator& op) {
    for (render_detail::Records* t : tables()) t->forget(&op);
}

void render_objects_release_all() {
    for (render_detail::Records* t : tables()) t->clear();
}
