// Evaluation works on parameter blocks. Once per frame invalidate_document carries the
// changed flags from inputs to their consumers; evaluate then brings one block's result
// up to date: it applies the block's animations and runs its compute, which evaluates
// the inputs it needs.
//
// A category may evaluate its blocks itself (operator_seams: the texture category lets its
// image cache decide whether the compute must run). Load and Nop blocks only forward to
// their input.
#pragma once

#include "document/operator.h"

void invalidate_document();
bool propagate(ParameterBlock& block);
// Does nothing for a block whose operator failed validation: its links may be stale.
void evaluate(ParameterBlock& block);
