#include "operators/spline/spline.h"

#include <bit>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr int64_t kMaxBytes = std::numeric_limits<int32_t>::max();

int64_t byte_size(int64_t params, int64_t keys) { return 8 + 4 * keys * (1 + params); }

// Counts whose block size is an int32 (checked without overflow).
bool counts_fit(int64_t params, int64_t keys) {
    if (params < 0 || keys < 0 || params >= kMaxBytes) return false;
    return keys == 0 || 1 + params <= (kMaxBytes - 8) / 4 / keys;
}

float word_float(uint32_t w) { return std::bit_cast<float>(w); }
uint32_t float_word(float f) { return std::bit_cast<uint32_t>(f); }

// A new zeroed block of the given counts, or null when it does not fit.
uint32_t* new_block(int64_t params, int64_t keys) {
    if (!counts_fit(params, keys)) return nullptr;
    uint32_t* block = new (std::nothrow) uint32_t[size_t(byte_size(params, keys) / 4)]();
    if (!block) return nullptr;
    block[0] = uint32_t(params);
    block[1] = uint32_t(keys);
    return block;
}

void replace_block(SplineData& s, uint32_t* block) {
    delete[] s.words;
    s.words = block;
    s.size = int32_t(byte_size(block[0], block[1]));
}

const uint32_t* row(const SplineData& s, int32_t k) {
    return s.words + 2 + size_t(k) * size_t(1 + spline_param_count(s));
}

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

int32_t spline_param_count(const SplineData& s) { return s.words ? int32_t(s.words[0]) : 0; }
int32_t spline_key_count(const SplineData& s) { return s.words ? int32_t(s.words[1]) : 0; }

float spline_key_time(const SplineData& s, int32_t k) { return word_float(row(s, k)[0]); }
float spline_key_value(const SplineData& s, int32_t k, int32_t j) {
    return word_float(row(s, k)[1 + j]);
}
void spline_set_key_time(SplineData& s, int32_t k, float time) {
    const_cast<uint32_t*>(row(s, k))[0] = float_word(time);
}
void spline_set_key_value(SplineData& s, int32_t k, int32_t j, float value) {
    const_cast<uint32_t*>(row(s, k))[1 + j] = float_word(value);
}

float spline_eval(const SplineData& s, int32_t j, float x) {
    if (!s.words || spline_key_count(s) == 0 || j < 0 || j >= spline_param_count(s)) return 0.0f;
    const Selection sel = select_keys(s, x);
    if (sel.prev < 0 && sel.next < 0) return 0.0f;  // no key compares with x (NaN)
    if (sel.prev < 0) return spline_key_value(s, sel.next, j);
    if (sel.next < 0) return spline_key_value(s, sel.prev, j);
    using Ext = long double;
    const Ext p0 = spline_key_value(s, sel.prev, j), t0 = spline_key_time(s, sel.prev);
    const Ext p1 = spline_key_value(s, sel.next, j), t1 = spline_key_time(s, sel.next);
    Ext m0 = p1 - p0, m1 = p1 - p0;
    if (sel.before >= 0) {
        const Ext tb = spline_key_time(s, sel.before);
        m0 = (p1 - Ext(spline_key_value(s, sel.before, j))) * (t1 - t0) / (t1 - tb);
    }
    if (sel.after >= 0) {
        const Ext ta = spline_key_time(s, sel.after);
        m1 = (Ext(spline_key_value(s, sel.after, j)) - p0) * (t1 - t0) / (ta - t0);
    }
    const Ext u = (Ext(x) - t0) / (t1 - t0);
    const Ext r = p0 + u * m0 + u * u * (3 * p1 - 3 * p0 - 2 * m0 - m1) +
                  u * u * u * (2 * p0 - 2 * p1 + m0 + m1);
    return float(r);
}

bool spline_edit(SplineData& s, int32_t key, int32_t param, bool add_key, bool add_param) {
    const int64_t keys = spline_key_count(s), params = spline_param_count(s);
    const bool del_key = key >= 0 && key < keys, del_param = param >= 0 && param < params;
    const int64_t new_keys = keys - del_key + add_key, new_params = params - del_param + add_param;
    uint32_t* block = new_block(new_params, new_keys);
    if (!block) return false;
    uint32_t* out = block + 2;
    for (int32_t k = 0; k < keys; ++k) {
        if (del_key && k == key) continue;
        const uint32_t* in = row(s, k);
        *out++ = in[0];
        for (int32_t j = 0; j < params; ++j)
            if (!(del_param && j == param)) *out++ = in[1 + j];
        if (add_param) *out++ = 0;  // the bits of 0.0f
    }
    replace_block(s, block);  // an added key is the zero row already in place
    return true;
}

bool spline_reorder(SplineData& s, std::span<const int32_t> key_order,
                    std::span<const int32_t> param_order) {
    if (!s.words) return true;
    const int32_t keys = spline_key_count(s), params = spline_param_count(s);
    if (key_order.size() < size_t(keys) || param_order.size() < size_t(params)) return false;
    for (int32_t k = 0; k < keys; ++k)
        if (key_order[k] < 0 || key_order[k] >= keys) return false;
    for (int32_t j = 0; j < params; ++j)
        if (param_order[j] < 0 || param_order[j] >= params) return false;
    uint32_t* block = new_block(params, keys);
    if (!block) return false;
    uint32_t* out = block + 2;
    for (int32_t k = 0; k < keys; ++k) {
        const uint32_t* in = row(s, key_order[k]);
        *out++ = in[0];
        for (int32_t j = 0; j < params; ++j) *out++ = in[1 + param_order[j]];
    }
    replace_block(s, block);
    return true;
}

void spline_sort_order(const SplineData& s, std::span<int32_t> order) {
    const int32_t keys = spline_key_count(s);
    if (order.size() < size_t(keys)) return;
    std::vector<bool> taken(size_t(keys), false);
    int32_t filled = 0;
    for (; filled < keys; ++filled) {
        int32_t best = -1;
        for (int32_t k = 0; k < keys; ++k) {
            const float t = spline_key_time(s, k);
            if (taken[k] || !(t < 1e9f)) continue;
            if (best < 0 || t < spline_key_time(s, best)) best = k;
        }
        if (best < 0) break;
        taken[best] = true;
        order[filled] = best;
    }
    for (int32_t k = 0; k < keys; ++k)
        if (!taken[k]) order[filled++] = k;
}

void spline_free(SplineData& s) {
    delete[] s.words;
    spline_clear(s);
}

void spline_clear(SplineData& s) {
    s.words = nullptr;
    s.size = 0;
}

std::vector<uint32_t> spline_to_words(const SplineData& s) {
    if (!s.words) return {};
    return std::vector<uint32_t>(s.words, s.words + byte_size(spline_param_count(s), spline_key_count(s)) / 4);
}

bool spline_from_words(SplineData& s, std::span<const uint32_t> words) {
    if (words.size() < 2) return false;
    const int64_t params = int32_t(words[0]), keys = int32_t(words[1]);
    if (!counts_fit(params, keys) || byte_size(params, keys) != int64_t(words.size()) * 4)
        return false;
    uint32_t* block = new_block(params, keys);
    if (!block) return false;
    std::memcpy(block, words.data(), words.size() * sizeof(uint32_t));
    replace_block(s, block);
    return true;
}
