/*
 * Stores a spline as a flat vector of 32-bit words: word 0 the parameter count, word 1 the key
 * count, then one row per key holding its time and one value per parameter, all floats kept as raw
 * bits. Readers validate the header first and treat a malformed block as having no keys and no
 * parameters. Evaluation interpolates between the keys around x with a cubic Hermite curve whose
 * tangents come from neighbouring keys. Edits and reorders build a new block and swap it in,
 * leaving the old one untouched when they fail.
 */
#include "operators/spline/spline.h"

#include <bit>
#include <limits>

namespace {

constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();

int64_t word_count(int64_t params, int64_t keys) { return 2 + keys * (1 + params); }

// Counts whose block size is an int32 (checked without overflow).
bool counts_fit(int64_t params, int64_t keys) {
    if (params < 0 || keys < 0 || params >= kMaxBytes) return false;
    // This test is equivalent to 4·(2 + keys·(1 + params)) ≤ INT32_MAX, without ever forming the
    // product.
    return keys == 0 || 1 + params <= (kMaxBytes - 8) / 4 / keys;
}

bool well_formed(const SplineData& s) {
    if (s.size() < 2) return false;
    // Reading the counts as int32 makes any word at or above 2^31 negative, which counts_fit
    // rejects.
    const int64_t params = int32_t(s[0]), keys = int32_t(s[1]);
    return counts_fit(params, keys) && word_count(params, keys) == int64_t(s.size());
}

SplineData new_block(int64_t params, int64_t keys) {
    SplineData block(size_t(word_count(params, keys)), 0u);
    block[0] = uint32_t(params);
    block[1] = uint32_t(keys);
    return block;
}

// This gives the start of key k's row: with 2 params, key 1 starts at word 2 + 3 = 5.
size_t row(const SplineData& s, int32_t k) { return 2 + size_t(k) * size_t(1 + int32_t(s[0])); }

struct Selection {
    int32_t prev = -1, before = -1, next = -1, after = -1;
};

// One scan: prev/before are the two latest keys at or before x (ties: stored last),
// next/after the two earliest after x (ties: stored first).
Selection select_keys(const SplineData& s, float x) {
    Selection sel;
    const int32_t keys = spline_key_count(s);
    for (int32_t i = 0; i < keys; ++i) {
        const float t = spline_key_time(s, i);
        if (t <= x) {
            if (sel.prev < 0 || t >= spline_key_time(s, sel.prev)) {
                sel.before = sel.prev;
                sel.prev = i;
            } else if (sel.before < 0 || t >= spline_key_time(s, sel.before)) {
                sel.before = i;
            }
        } else if (t > x) {
            if (sel.next < 0 || t < spline_key_time(s, sel.next)) {
                sel.after = sel.next;
                sel.next = i;
            } else if (sel.after < 0 || t < spline_key_time(s, sel.after)) {
                sel.after = i;
            }
        }
    }
    return sel;
}

}  // namespace

int32_t spline_byte_size(const SplineData& s) {
    return well_formed(s) ? int32_t(4 * s.size()) : 0;
}
int32_t spline_param_count(const SplineData& s) { return well_formed(s) ? int32_t(s[0]) : 0; }
int32_t spline_key_count(const SplineData& s) { return well_formed(s) ? int32_t(s[1]) : 0; }

float spline_key_time(const SplineData& s, int32_t k) { return std::bit_cast<float>(s[row(s, k)]); }
float spline_key_value(const SplineData& s, int32_t k, int32_t j) {
    return std::bit_cast<float>(s[row(s, k) + 1 + size_t(j)]);
}
void spline_set_key_time(SplineData& s, int32_t k, float time) {
    s[row(s, k)] = std::bit_cast<uint32_t>(time);
}
void spline_set_key_value(SplineData& s, int32_t k, int32_t j, float value) {
    s[row(s, k) + 1 + size_t(j)] = std::bit_cast<uint32_t>(value);
}

float spline_eval(const SplineData& s, int32_t j, float x) {
    // No keys, a malformed block, or a param index outside [0, params) all give 0.
    if (spline_key_count(s) == 0 || j < 0 || j >= spline_param_count(s)) return 0.0f;
    const Selection sel = select_keys(s, x);
    if (sel.prev < 0 && sel.next < 0) return 0.0f;  // no key compares with x (NaN)
    // Before the first key or after the last, the nearest key's value is held.
    if (sel.prev < 0) return spline_key_value(s, sel.next, j);
    if (sel.next < 0) return spline_key_value(s, sel.prev, j);
    using Ext = long double;
    const Ext p0 = spline_key_value(s, sel.prev, j), t0 = spline_key_time(s, sel.prev);
    const Ext p1 = spline_key_value(s, sel.next, j), t1 = spline_key_time(s, sel.next);
    // Without an outer neighbour, a tangent defaults to the chord p1 − p0.
    Ext m0 = p1 - p0, m1 = p1 - p0;
    if (sel.before >= 0) {
        const Ext tb = spline_key_time(s, sel.before);
        // The slope across (tb, t1) is rescaled to this segment's width: with tb 0, t0 1, t1 2 and
        // values 0 at tb and 2 at t1, m0 = 2·1/2 = 1. Because tb ≤ t0 < t1 ≤ ta, both divisors are
        // positive.
        m0 = (p1 - Ext(spline_key_value(s, sel.before, j))) * (t1 - t0) / (t1 - tb);
    }
    if (sel.after >= 0) {
        const Ext ta = spline_key_time(s, sel.after);
        m1 = (Ext(spline_key_value(s, sel.after, j)) - p0) * (t1 - t0) / (ta - t0);
    }
    // u runs from 0 at t0 toward 1 at t1; substituting u = 0 gives p0 and u = 1 gives p1.
    const Ext u = (Ext(x) - t0) / (t1 - t0);
    const Ext r = p0 + u * m0 + u * u * (3 * p1 - 3 * p0 - 2 * m0 - m1) +
                  u * u * u * (2 * p0 - 2 * p1 + m0 + m1);
    return float(r);
}

// An in-range key or param is deleted, and an add appends a zero row or a zero last column; both
// may happen in one call. From 3 keys and 2 params, deleting key 1 and adding a param gives 2 keys
// and 3 params in 10 words.
bool spline_edit(SplineData& s, int32_t key, int32_t param, bool add_key, bool add_param) {
    const int64_t keys = spline_key_count(s), params = spline_param_count(s);
    const bool del_key = key >= 0 && key < keys, del_param = param >= 0 && param < params;
    const int64_t new_keys = keys - del_key + add_key, new_params = params - del_param + add_param;
    if (!counts_fit(new_params, new_keys)) return false;
    SplineData block = new_block(new_params, new_keys);
    size_t out = 2;
    for (int32_t k = 0; k < keys; ++k) {
        if (del_key && k == key) continue;
        const size_t in = row(s, k);
        block[out++] = s[in];
        for (int32_t j = 0; j < params; ++j)
            if (!(del_param && j == param)) block[out++] = s[in + 1 + size_t(j)];
        if (add_param) ++out;  // the zero value is already in place
    }
    s.swap(block);  // an added key is the zero row already at the end
    return true;
}

bool spline_reorder(SplineData& s, std::span<const int32_t> key_order,
                    std::span<const int32_t> param_order) {
    const int32_t keys = spline_key_count(s), params = spline_param_count(s);
    // Entry k names the source key or param for position k; only ranges are checked, so a repeated
    // index copies that row twice.
    if (key_order.size() < size_t(keys) || param_order.size() < size_t(params)) return false;
    for (int32_t k = 0; k < keys; ++k)
        if (key_order[k] < 0 || key_order[k] >= keys) return false;
    for (int32_t j = 0; j < params; ++j)
        if (param_order[j] < 0 || param_order[j] >= params) return false;
    if (keys == 0) return true;
    SplineData block = new_block(params, keys);
    size_t out = 2;
    for (int32_t k = 0; k < keys; ++k) {
        const size_t in = row(s, key_order[k]);
        block[out++] = s[in];
        for (int32_t j = 0; j < params; ++j) block[out++] = s[in + 1 + size_t(param_order[j])];
    }
    s.swap(block);
    return true;
}

void spline_sort_order(const SplineData& s, std::span<int32_t> order) {
    const int32_t keys = spline_key_count(s);
    if (order.size() < size_t(keys)) return;
    std::vector<bool> taken(size_t(keys), false);
    int32_t filled = 0;
    // Each pass takes the earliest untaken time below 1e9, with the first stored key winning ties.
    // NaN, infinite and larger times follow in stored order.
    for (; filled < keys; ++filled) {
        int32_t best = -1;
        for (int32_t k = 0; k < keys; ++k) {
            const float t = spline_key_time(s, k);
            if (taken[size_t(k)] || !(t < 1e9f)) continue;
            if (best < 0 || t < spline_key_time(s, best)) best = k;
        }
        if (best < 0) break;
        taken[size_t(best)] = true;
        order[size_t(filled)] = best;
    }
    for (int32_t k = 0; k < keys; ++k)
        if (!taken[size_t(k)]) order[size_t(filled++)] = k;
}

// Swapping with an empty vector releases the storage, while spline_clear keeps capacity; either
// way the empty block reads as zero keys and params.
void spline_free(SplineData& s) { SplineData().swap(s); }

void spline_clear(SplineData& s) { s.clear(); }
