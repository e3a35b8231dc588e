// Engine operators (category 6): Engine runs its compiled script each evaluation, Demo
// sequences Engines; their computes are in engine_compute.h. The Engine's code is a pointer slot
// (slot_pointer): the compiled script, null until it compiles.
#pragma once
#include <cstdint>
#include <span>

#include "document/operator.h"

#pragma pack(push, 1)
struct EngineParams { uint8_t code[8]; };
#pragma pack(pop)

// Their rows, in the registry's order.
std::span<const OperatorType> engine_types();
