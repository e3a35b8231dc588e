/*
 * Carries changed flags along input links and evaluates one block. invalidate_document marks every
 * valid operator's block before propagating from any, so a pass can reach marked inputs on any
 * page, while invalid operators' blocks are always flagged changed.
 */
#include "document/evaluate.h"

#include "document/animation.h"
#include "document/operator_seams.h"
#include "document/page.h"

void invalidate_document() {
    auto& pages = document().pages;
    for (const auto& page : pages)
        for (const auto& op : page->operators) {
            if (op->state == STATE_VALID) op->block.flags |= BLOCK_MARK;
            else op->block.flags |= BLOCK_CHANGED;
        }
    for (const auto& page : pages)
        for (const auto& op : page->operators) {
            if (op->state == STATE_VALID) propagate(op->block);
            else op->block.flags |= BLOCK_CHANGED;
        }
}

bool propagate(ParameterBlock& block) {
    // Clearing the mark before recursing means a shared input is walked once per pass; a block
    // becomes changed when any of its inputs is.
    if (block.flags & BLOCK_MARK) {
        block.flags &= ~BLOCK_MARK;
        for (int i = 0; i < block.input_count; ++i)
            if (propagate(*block.inputs[i])) block.flags |= BLOCK_CHANGED;
    }
    return (block.flags & BLOCK_CHANGED) != 0;
}

void evaluate(ParameterBlock& block) {
    const uint8_t state = block.op.state;
    if (state == STATE_INVALID || state == STATE_VALIDATING) return;
    const uint16_t id = type_id_of(block.type_code);
    // The ids 0xFFFE and 0xFFFF run compute without animations or category hooks and keep their
    // changed flag.
    if (id == 0xFFFE || id == 0xFFFF) {
        block.compute();
        return;
    }
    apply_animations(block);
    if (auto category_evaluate = category_hooks(category_of(block.type_code)).evaluate) category_evaluate(block);
    else block.compute();
    block.flags &= ~BLOCK_CHANGED;
}
