// A spline: keys of (time, P values), evaluated as one smooth curve per value column.
// The block is the words the operator stores: P, K, then K rows of 1 + P floats (the
// key's time first) as their bit patterns; an empty block is a spline never created.
// Keys stay in storage order; evaluation does not depend on it except for ties. A block
// whose counts disagree with its length is treated as never created.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "document/spline_words.h"

// The spline is the block its operator keeps and its project file stores.
using SplineData = SplineWords;

// 8 + 4·K·(1 + P), or 0 without a block.
int32_t spline_byte_size(const SplineData& s);
int32_t spline_param_count(const SplineData& s);
int32_t spline_key_count(const SplineData& s);

// Time and value j of key k (k < K, j < P of a well-formed block).
float spline_key_time(const SplineData& s, int32_t k);
float spline_key_value(const SplineData& s, int32_t k, int32_t j);
void spline_set_key_time(SplineData& s, int32_t k, float time);
void spline_set_key_value(SplineData& s, int32_t k, int32_t j, float value);

// Curve j at time x: held before the first and after the last key, cubic Hermite with
// non-uniform Catmull-Rom tangents between. 0 without a block, keys or column j.
float spline_eval(const SplineData& s, int32_t j, float x);

// Removes key k and column j (each when in range, -1 for none), then appends a zero key
// and/or a zero column. Starts from an empty block (P = K = 0) when there is none. False
// (and the spline unchanged) when the result would exceed 2 GiB.
bool spline_edit(SplineData& s, int32_t key, int32_t param, bool add_key, bool add_param);

// New key r = old key key_order[r], new value j = old value param_order[j] (times travel
// with their keys). False and unchanged when an entry is out of range or the spans are
// shorter than K and P.
bool spline_reorder(SplineData& s, std::span<const int32_t> key_order,
                    std::span<const int32_t> param_order);

// Fills order[0..K-1] with the keys by ascending time (ties: lower index first). Keys at
// 10^9 or later (or without a time) follow in storage order, so order is a permutation.
void spline_sort_order(const SplineData& s, std::span<int32_t> order);

// Releases the block.
void spline_free(SplineData& s);
// Empties the block without releasing its memory.
void spline_clear(SplineData& s);
