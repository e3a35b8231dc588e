// The table of all operator types: type code, factory and add-menu id, name, menu label
// (the letter after " - " picks it in the add-operator menu) and the menu mode that shows
// it (1 texture, 2 mesh, 3 scene, 4 material and engine).
#pragma once
#include <cstdint>
#include <span>

class Operator;

constexpr int kMenuAll = 0;    // shown under every mode
constexpr int kMenuNone = -1;  // not in the menu

struct OperatorType {
    uint32_t type_code;  // special operators: category 0
    int16_t id;
    const char* name;
    const char* menu_label;  // null when not in the menu
    int mode;
    Operator* (*create)();
};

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
