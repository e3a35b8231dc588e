/*
 * Converts a spline's word array to and from its node form. Word 0 holds the parameter count, word
 * 1 the key count; each key then takes a time word and one word per parameter, floats kept as bit
 * patterns. Reading refuses headers that are negative or claim more values than the nodes below
 * hold.
 */
#include "document/spline_words.h"

#include <cstring>

#include "document/tree_cursor.h"

namespace {

float word_float(uint32_t w) {
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

uint32_t float_word(float f) {
    uint32_t w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Nodes below node; every stored value of a spline has a node of its own.
uint64_t count_nodes(const TreeNode* node) {
    uint64_t n = 0;
    for (const auto& c : node->children) n += 1 + count_nodes(c.get());
    return n;
}

void write_spline(const SplineWords& w, TreeCursor c) {
    // Without the two header words only the row's node is left, which read_spline reads back as
    // uncreated.
    if (w.size() < 2) return;
    int32_t params = static_cast<int32_t>(w[0]);
    int32_t keys = static_cast<int32_t>(w[1]);
    transfer_s32(c, "Num keys", &keys, 0);
    transfer_s32(c, "Num params", &params, 0);
    const size_t row = 1 + static_cast<size_t>(params);
    // With 3 params a key takes 4 words and key 1 starts at word 6; a key whose row would pass the
    // array's end is not written, nor any after it.
    for (int32_t k = 0; k < keys && 2 + (k + 1) * row <= w.size(); ++k) {
        const TreeCursor key = cursor_child(c, "Key", k);
        const size_t at = 2 + k * row;
        float t = word_float(w[at]);
        transfer_float(key, "Time", &t, 0.0f);
        for (int32_t j = 0; j < params; ++j) {
            float v = word_float(w[at + 1 + j]);
            transfer_float(key, "Param", &v, 0.0f, j);
        }
    }
}

void read_spline(SplineWords& w, TreeCursor c) {
    // With no node the words are left unchanged.
    if (!c.node) return;
    // A spline never created is saved as its row's node alone: it stays uncreated, so
    // that a load, save and load gives what the first load gave.
    if (!node_find_child(c.node, "Num keys", 0) && !node_find_child(c.node, "Num params", 0)) {
        w.clear();
        return;
    }
    int32_t keys = 0, params = 0;
    transfer_s32(c, "Num keys", &keys, 0);
    transfer_s32(c, "Num params", &params, 0);
    w.clear();
    if (keys < 0 || params < 0) return;
    // The product is taken in 64 bits so it cannot overflow; every value needs a node, so a larger
    // count leaves the spline empty.
    const uint64_t values = static_cast<uint64_t>(keys) * (1 + static_cast<uint64_t>(params));
    if (values > count_nodes(c.node)) return;
    w.assign(2 + values, 0);
    w[0] = static_cast<uint32_t>(params);
    w[1] = static_cast<uint32_t>(keys);
    const size_t row = 1 + static_cast<size_t>(params);
    for (int32_t k = 0; k < keys; ++k) {
        const TreeCursor key = cursor_child(c, "Key", k);
        const size_t at = 2 + k * row;
        float t;
        transfer_float(key, "Time", &t, 0.0f);
        w[at] = float_word(t);
        for (int32_t j = 0; j < params; ++j) {
            float v;
            transfer_float(key, "Param", &v, 0.0f, j);
            w[at + 1 + j] = float_word(v);
        }
    }
}

}  // namespace

void spline_store(SplineWords& words, TreeCursor cursor) {
    if (cursor.writing) write_spline(words, cursor);
    else read_spline(words, cursor);
}
