// Where operators live: slabs of equal slots, one operator after another, so that a page's
// operators sit close together in few memory pages and their cache lines spread over every
// set of the cache (a slot is an odd number of lines). Operator's own new and delete use it.
#pragma once
#include <cstddef>

// A slot aligned to a cache line, for an object of size bytes (at most an Operator's).
void* take_operator_slot(std::size_t size);
// Gives the slot back for the next operator.
void give_operator_slot(void* slot) noexcept;
