#include "editor/spline_editor.h"

#include <bit>
#include <cstdio>
#include <numeric>
#include <utility>
#include <vector>

#include "editor/camera_fly.h"
#include "operators/spline/spline.h"
#include "ui/ui_value.h"
#include "ui/ui_widgets.h"
#include "ui/value_adapters.h"

namespace editor {

namespace {

constexpr uint32_t kWide = 0x80, kHalf = 0x40, kQuarter = 0x20;

// What one drawing asks for; -1 for none. Applied after the whole editor is drawn, on
// the indices of that drawing.
struct Requests {
    int32_t delete_key = -1, clone_key = -1;
    int32_t delete_param = -1, clone_param = -1;
    int32_t swap = -1;
    bool sort = false;
};

// Camera flight on the key's first six values as x, y, z, yaw, pitch and roll in turns;
// values the key does not have are not flown.
void fly_key(SplineWords& s, size_t row, int32_t params) {
    constexpr int32_t kFlown = 6;
    float value[kFlown] = {};
    float* flown[kFlown] = {};
    for (int32_t j = 0; j < kFlown && j < params; ++j) {
        value[j] = std::bit_cast<float>(s[row + 1 + size_t(j)]);
        flown[j] = &value[j];
    }
    camera_fly(flown[0], flown[1], flown[2], flown[3], flown[4], flown[5], 1.0f);
    for (int32_t j = 0; j < kFlown && j < params; ++j) s[row + 1 + size_t(j)] = std::bit_cast<uint32_t>(value[j]);
}

void key_rows(SplineWords& s, int32_t keys, int32_t params, Requests& r) {
    for (int32_t k = 0; k < keys; ++k) {
        const size_t row = 2 + size_t(k) * size_t(1 + params);
        for (int32_t j = 0; j <= params; ++j) ui_value(&s[row + size_t(j)], value_float_word);
        if (ui_button("Del", kQuarter)) r.delete_key = k;
        if (ui_button("Cl", kQuarter)) r.clone_key = k;
        if (ui_button("Fly", kQuarter | UI_HOLD)) fly_key(s, row, params);
        ui_new_line();
    }
}

void column_rows(int32_t params, Requests& r) {
    if (ui_button("Sort", kHalf)) r.sort = true;
    ui_label("", kQuarter);
    for (int32_t j = 0; j + 1 < params; ++j)
        if (ui_button("Swap", kHalf)) r.swap = j;
    ui_new_line();
    ui_label("", kHalf);
    for (int32_t j = 0; j < params; ++j)
        if (ui_button("Delete", kHalf)) r.delete_param = j;
    ui_new_line();
    ui_label("", kHalf);
    for (int32_t j = 0; j < params; ++j)
        if (ui_button("Clone", kHalf)) r.clone_param = j;
    ui_new_line();
}

// Deletions and the clone's new key first, then one reorder for clones, sort and swap.
void apply_requests(SplineWords& s, const Requests& r) {
    if (r.delete_key >= 0 || r.delete_param >= 0 || r.clone_key >= 0 || r.clone_param >= 0)
        spline_edit(s, r.delete_key, r.delete_param, r.clone_key >= 0, false);
    if (!r.sort && r.swap < 0 && r.clone_key < 0 && r.clone_param < 0) return;
    const int32_t keys = spline_key_count(s), params = spline_param_count(s);
    if (keys < 1 || params < 1) return;
    std::vector<int32_t> key_map(static_cast<size_t>(keys)), value_map(static_cast<size_t>(params));
    std::iota(key_map.begin(), key_map.end(), 0);
    std::iota(value_map.begin(), value_map.end(), 0);
    if (r.clone_key >= 0) key_map.back() = r.clone_key;
    if (r.clone_param >= 0) value_map.back() = r.clone_param;
    if (r.sort) spline_sort_order(s, key_map);
    if (r.swap >= 0 && r.swap + 1 < params) std::swap(value_map[size_t(r.swap)], value_map[size_t(r.swap) + 1]);
    spline_reorder(s, key_map, value_map);
}

}  // namespace

void spline_editor(SplineWords& s) {
    if (spline_byte_size(s) == 0) s.assign({0u, 0u});
    char text[32];
    ui_label("Spline editor", kWide);
    ui_new_line();
    const int32_t keys = spline_key_count(s), params = spline_param_count(s);
    std::snprintf(text, sizeof text, "%d keys", keys);
    ui_label(text, kHalf);
    std::snprintf(text, sizeof text, "%d params", params);
    ui_label(text, kHalf);
    if (ui_button("Add key", kHalf)) spline_edit(s, -1, -1, true, false);
    if (ui_button("Add param", kHalf)) spline_edit(s, -1, -1, false, true);
    ui_new_line();
    // Adding took effect at once: the rows below show the spline as it is now.
    const int32_t now_keys = spline_key_count(s), now_params = spline_param_count(s);
    ui_label("Time", kHalf);
    for (int32_t j = 0; j < now_params; ++j) {
        std::snprintf(text, sizeof text, "Param %d", j);
        ui_label(text, kHalf);
    }
    ui_new_line();
    Requests r;
    key_rows(s, now_keys, now_params, r);
    column_rows(now_params, r);
    apply_requests(s, r);
}

}  // namespace editor
