/*
 * Keeps the one seams table and returns a category's hooks, or empty hooks past the slots.
 */
#include "document/operator_seams.h"

OperatorSeams& operator_seams() {
    static OperatorSeams seams;
    return seams;
}

const CategoryHooks& category_hooks(uint32_t category) {
    static const CategoryHooks none;
    return category < kCategorySlots ? operator_seams().categories[category] : none;
}
