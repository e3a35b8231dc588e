#include "document/linking.h"

#include <utility>

#include "document/page.h"

void link_page(OperatorPage& page) {
    for (const auto& rp : page.operators) {
        Operator& r = *rp;
        r.input_count = 0;
        r.state = STATE_UNVALIDATED;
        if (r.kind & KIND_LOAD) {
            if (Operator* t = find_operator(r.name, &page)) {
                r.inputs[0] = t;
                r.input_count = 1;
            } else {
                r.state = STATE_INVALID;
            }
            continue;
        }
        bool overflow = false;
        for (const auto& sp : page.operators) {
            const Operator& s = *sp;
            if (s.y + 1 != r.y || !(r.x < s.x + s.width && s.x < r.x + r.width)) continue;
            if (r.input_count == kMaxInputs) {
                overflow = true;
                continue;
            }
            r.inputs[r.input_count++] = sp.get();
        }
        if (overflow) r.state = STATE_INVALID;
    }
}

namespace {

bool invalidate(Operator& op) {
    op.state = STATE_INVALID;
    op.block.flags |= BLOCK_CHANGED;
    return false;
}

// Stable exchange sort by x: equal x keeps list order.
void sort_inputs_by_x(Operator& op) {
    for (int i = 0; i < op.input_count; ++i)
        for (int j = op.input_count - 1; j > i; --j)
            if (op.inputs[j]->x < op.inputs[j - 1]->x) std::swap(op.inputs[j], op.inputs[j - 1]);
}

}  // namespace

bool validate(Operator& op) {
    if (op.state != STATE_UNVALIDATED) return op.state == STATE_VALID;
    op.state = STATE_VALIDATING;
    sort_inputs_by_x(op);
    for (int i = 0; i < op.input_count; ++i) {
        if (!validate(*op.inputs[i])) return invalidate(op);
        // A valid Load or Nop has exactly one input, itself never a Load or Nop.
        while (is_forwarding(*op.inputs[i]) && op.inputs[i]->input_count > 0)
            op.inputs[i] = op.inputs[i]->inputs[0];
    }
    if (!op.check_inputs()) return invalidate(op);
    op.state = STATE_VALID;
    return true;
}

void relink_document() {
    auto& pages = document().pages;
    for (const auto& page : pages) link_page(*page);
    for (const auto& page : pages)
        for (const auto& op : page->operators) validate(*op);
}

bool link_inputs(Operator& op, uint32_t category) {
    if (op.input_count <= 0) return false;
    ParameterBlock& b = op.block;
    if (b.input_count != op.input_count) {
        b.flags |= BLOCK_CHANGED;
        b.input_count = op.input_count;
    }
    for (int i = 0; i < op.input_count; ++i) {
        ParameterBlock* in = &op.inputs[i]->block;
        if (b.inputs[i] != in) {
            b.flags |= BLOCK_CHANGED;
            b.inputs[i] = in;
        }
        if (category != CAT_ANY && category_of(in->type_code) != category) return false;
    }
    return true;
}

namespace {

void clear_block_inputs(Operator& op) {
    op.input_count = 0;
    if (op.block.input_count != 0) op.block.flags |= BLOCK_CHANGED;
    op.block.input_count = 0;
}

}  // namespace

bool no_inputs(Operator& op) {
    clear_block_inputs(op);
    return true;
}

bool inputs_all(Operator& op, uint32_t category) { return link_inputs(op, category); }

bool inputs_exactly(Operator& op, int n, uint32_t category) {
    return op.input_count == n && link_inputs(op, category);
}

bool inputs_pair(Operator& op, uint32_t category0, uint32_t category1) {
    return op.input_count == 2 && link_inputs(op, CAT_ANY) &&
           category_of(op.block.inputs[0]->type_code) == category0 &&
           category_of(op.block.inputs[1]->type_code) == category1;
}

bool inputs_runs(Operator& op, uint32_t a, int min_a, int max_a, uint32_t b, int min_b, int max_b) {
    if (op.input_count < min_a + min_b || op.input_count > max_a + max_b) return false;
    if (op.input_count == 0) {
        clear_block_inputs(op);
        return true;
    }
    if (!link_inputs(op, CAT_ANY)) return false;
    int run_a = 0, run_b = 0;
    for (int i = 0; i < op.input_count; ++i) {
        const uint32_t cat = category_of(op.block.inputs[i]->type_code);
        if (run_b == 0 && cat == a) ++run_a;
        else if (cat == b) ++run_b;
        else return false;
    }
    return min_a <= run_a && run_a <= max_a && min_b <= run_b && run_b <= max_b;
}

bool adopt_single_input(Operator& op, uint32_t accept0, uint32_t accept1) {
    if (!inputs_exactly(op, 1, CAT_ANY)) return false;
    const uint32_t cat = category_of(op.block.inputs[0]->type_code);
    if (accept0 != CAT_ANY && cat != accept0 && cat != accept1) return false;
    op.block.type_code = (cat << 16) | type_id_of(op.block.type_code);
    return true;
}
