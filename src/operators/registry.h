// The table of all operator types: every family's rows (document/operator_type.h), in
// the order special, scene, texture, mesh, video texture and material, engine.
//
// Adding a type: one operator_type<rows, Params>(...) row in its family's table (e.g.
// operators/texture/texture_family.h) with its parameter table beside it, its runtime
// record in the family's header and its compute function in the family's folder.
//
// The small player (built with CORVANE_PLAYER_TYPES) holds only the types its export uses:
// the program selects their rows from the families' at compile time (operators/family_rows.h)
// and hands them over as player_operator_types(), so that nothing else is linked.
#pragma once
#include <cstdint>
#include <span>

#include "document/operator_type.h"

class Operator;

#ifdef CORVANE_PLAYER_TYPES
std::span<const OperatorType> player_operator_types();  // defined by the program
#endif

std::span<const OperatorType> operator_types();
// By id as a signed 16-bit number (so a full type code may be passed); null if unknown.
const OperatorType* find_operator_type(int32_t id);
// By name ("Blur") or category-qualified name ("tex.Add", "mesh.Add", "scene.Add"), by
// decimal id or by hexadecimal type code ("0x20209"); null if unknown or ambiguous.
const OperatorType* find_operator_type(const char* text);
// The key letter of a menu label ("Blur - B" gives 'B'), or 0.
char menu_key(const char* menu_label);

// The factory: a new operator of the type, or null for an unknown id.
Operator* create_operator(int32_t id);

// Fills the document's seams (document/operator_seams.h): the factory and each category's
// evaluation and project hooks. Called once at start-up by every program that builds or
// loads documents; calling it again changes nothing.
void install_operators();
