// A spline: keys of (time, P values), evaluated as one smooth curve per value column.
// The block is plain words: P, K, then K rows of 1 + P floats (time first). Keys stay in
// storage order; evaluation does not depend on it except for ties.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

struct SplineData {
    int32_t size = 0;            // bytes: 8 + 4·K·(1 + P), 0 without a block
    uint32_t* words = nullptr;   // owned; null when never created
};

int32_t spline_param_count(const SplineData& s);
int32_t spline_key_count(const SplineData& s);

// Time and value j of key k (no bounds check; k < K, j < P).
float spline_key_time(const SplineData& s, int32_t k);
float spline_key_value(const SplineData& s, int32_t k, int32_t j);
void spline_set_key_time(SplineData& s, int32_t k, float time);
void spline_set_key_value(SplineData& s, int32_t k, int32_t j, float value);

// Curve j at time x: held before the first and after the last key, cubic Hermite with
// non-uniform Catmull-Rom tangents between. 0 without a block, keys or column j.
float spline_eval(const SplineData& s, int32_t j, float x);

// Removes key k and column j (each when in range, -1 for none), then appends a zero key
// and/or a zero column. Creates an empty block first when there is none. False (and the
// spline unchanged) when the result would not fit.
bool spline_edit(SplineData& s, int32_t key, int32_t param, bool add_key, bool add_param);

// New key r = old key key_order[r], new value j = old value param_order[j] (times travel
// with their keys). False and unchanged when an entry is out of range or the spans are
// shorter than K and P.
bool spline_reorder(SplineData& s, std::span<const int32_t> key_order,
                    std::span<const int32_t> param_order);

// Fills order[0..K-1] with the keys by ascending time (ties: lower index first). Keys at
// 10^9 or later (or without a time) follow in storage order, so order is a permutation.
void spline_sort_order(const SplineData& s, std::span<int32_t> order);

void spline_free(SplineData& s);
// Forgets the block without freeing it (for a freshly constructed record).
void spline_clear(SplineData& s);

// The block as the project file stores it (empty without a block).
std::vector<uint32_t> spline_to_words(const SplineData& s);
// Replaces the block with a copy of `words`. False, spline unchanged, when the counts
// are negative or disagree with the number of words.
bool spline_from_words(SplineData& s, std::span<const uint32_t> words);
