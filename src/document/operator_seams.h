// What the document asks of the operator families, which sit above it: they fill this in
// at start-up (install_operators, operators/registry.h). The document creates operators
// by type id through it, hands each category's blocks to that category's evaluator and
// tells the categories when a project was loaded or merged.
#pragma once
#include <cstdint>

class Operator;
class ParameterBlock;

constexpr int kCategorySlots = 8;

struct CategoryHooks {
    // Brings one block's result up to date after its animations were applied; null runs
    // the block's compute.
    void (*evaluate)(ParameterBlock& block) = nullptr;
    // Runs after a project was loaded or merged (caches keyed by blocks drop them).
    void (*project_loaded)() = nullptr;
};

struct OperatorSeams {
    // A new operator of the type with this id (a signed 16-bit number), or null.
    Operator* (*create)(int32_t id) = nullptr;
    CategoryHooks categories[kCategorySlots];
};
OperatorSeams& operator_seams();

// The hooks of a category (an empty set for an unknown one).
const CategoryHooks& category_hooks(uint32_t category);
