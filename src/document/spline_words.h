// The stored form of a spline row: a block of 32-bit words, empty while the spline has
// never been created. Word 0 is the parameter count P, word 1 the key count K, then K
// rows of 1 + P floats (the key's time, then its values) as their bit patterns. The
// spline module edits and evaluates this block; the document stores and loads it.
#pragma once
#include <cstdint>
#include <vector>

using SplineWords = std::vector<uint32_t>;

struct TreeCursor;

// Stores the spline as "Num keys", "Num params" and "Key" [i] nodes ("Time", "Param" [j]);
// a spline never created writes nothing. Reading replaces the words; no count nodes, or
// counts that are negative or promise more values than the nodes present, leave the
// spline empty (never created).
void spline_store(SplineWords& words, TreeCursor cursor);
