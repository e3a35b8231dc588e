// Linking: an operator's inputs are the operators in the grid row directly above it that
// overlap it, left to right; a Load takes the operator whose name it bears. Validation
// then checks every operator recursively and links each block to its inputs' blocks,
// straight past Load and Nop operators.
#pragma once
#include <cstdint>

#include "document/operator.h"

class OperatorPage;

// Deeper than any document on the grid can link (128 pages of 79 rows): an operator whose
// chain of inputs is longer is invalid, so validation, propagation and evaluation never
// exhaust the stack on a crafted file.
constexpr int kMaxLinkDepth = 128 * 80;

// Gathers inputs on every page, then validates every operator.
void relink_document();
void link_page(OperatorPage& page);
bool validate(Operator& op);
// Copies the inputs' blocks into the block; false without inputs or when an input's
// category differs from category (CAT_ANY accepts all).
bool link_inputs(Operator& op, uint32_t category);

// Applies the type's input rule (InputRule) to the gathered inputs and links the block's
// inputs; false when the inputs break the rule.
bool check_inputs(Operator& op);

// The input rules.
bool no_inputs(Operator& op);
bool inputs_all(Operator& op, uint32_t category);
bool inputs_exactly(Operator& op, int n, uint32_t category);
bool inputs_pair(Operator& op, uint32_t category0, uint32_t category1);
bool inputs_runs(Operator& op, uint32_t a, int min_a, int max_a, uint32_t b, int min_b, int max_b);
// Exactly one input of any category, whose category the block adopts (Load, Nop,
// ChannelAnim); with accepted categories given, the input's category must be one of them.
bool adopt_single_input(Operator& op, uint32_t accept0 = CAT_ANY, uint32_t accept1 = CAT_ANY);
