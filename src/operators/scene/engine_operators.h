// Engine operators (category 6): Engine runs its compiled script each evaluation, Demo
// sequences Engines; their rows are in engine_family.h, their computes in engine_compute.h. The Engine's code is a pointer slot
// (slot_pointer): the compiled script, null until it compiles.
#pragma once
#include <cstdint>
#include <span>

#include "document/operator.h"

#pragma pack(push, 1)
struct EngineParams { uint8_t code[8]; };
#pragma pack(pop)

