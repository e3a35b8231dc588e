#include "document/linking.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "document/page.h"

namespace {

// The operators of one grid row, sorted by x, and the widest of them: an operator of the
// row overlaps [x, x + width) only if its own x lies in (x - widest, x + width).
struct GridRow {
    int64_t y;
    size_t begin, end;  // range in the sorted order
    int64_t widest;
};

struct RowIndex {
    std::vector<uint32_t> order;  // operator indices sorted by (y, x, list index)
    std::vector<GridRow> rows;
};

RowIndex index_rows(const OperatorPage& page) {
    const auto& ops = page.operators;
    RowIndex index;
    index.order.resize(ops.size());
    for (uint32_t i = 0; i < ops.size(); ++i) index.order[i] = i;
    std::sort(index.order.begin(), index.order.end(), [&ops](uint32_t a, uint32_t b) {
        const Operator& p = *ops[a];
        const Operator& q = *ops[b];
        return p.y != q.y ? p.y < q.y : p.x != q.x ? p.x < q.x : a < b;
    });
    for (size_t i = 0; i < index.order.size(); ++i) {
        const Operator& op = *ops[index.order[i]];
        if (index.rows.empty() || index.rows.back().y != op.y) index.rows.push_back({op.y, i, i, op.width});
        GridRow& row = index.rows.back();
        row.end = i + 1;
        row.widest = std::max<int64_t>(row.widest, op.width);
    }
    return index;
}

// Indices of the operators in the row above r that overlap it, in list order.
void gather_inputs(const OperatorPage& page, const RowIndex& index, const Operator& r, std::vector<uint32_t>& out) {
    out.clear();
    const auto& ops = page.operators;
    const int64_t above = static_cast<int64_t>(r.y) - 1;
    const auto row = std::lower_bound(index.rows.begin(), index.rows.end(), above,
                                      [](const GridRow& g, int64_t y) { return g.y < y; });
    if (row == index.rows.end() || row->y != above) return;
    const int64_t low = static_cast<int64_t>(r.x) - row->widest + 1;
    const int64_t high = static_cast<int64_t>(r.x) + r.width;
    auto it = std::lower_bound(index.order.begin() + row->begin, index.order.begin() + row->end, low,
                               [&ops](uint32_t i, int64_t x) { return ops[i]->x < x; });
    for (; it != index.order.begin() + row->end && ops[*it]->x < high; ++it) {
        const Operator& s = *ops[*it];
        if (static_cast<int64_t>(r.x) < static_cast<int64_t>(s.x) + s.width) out.push_back(*it);
    }
    std::sort(out.begin(), out.end());
}

}  // namespace

void link_page(OperatorPage& page) {
    const RowIndex index = index_rows(page);
    std::vector<uint32_t> candidates;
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
        gather_inputs(page, index, r, candidates);
        for (uint32_t i : candidates) {
            if (r.input_count == kMaxInputs) break;
            r.inputs[r.input_count++] = page.operators[i].get();
        }
        if (candidates.size() > static_cast<size_t>(kMaxInputs)) r.state = STATE_INVALID;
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

bool validate_at(Operator& op, int depth) {
    if (op.state != STATE_UNVALIDATED) return op.state == STATE_VALID;
    if (depth >= kMaxLinkDepth) return invalidate(op);
    op.state = STATE_VALIDATING;
    sort_inputs_by_x(op);
    op.link_depth = 1;
    for (int i = 0; i < op.input_count; ++i) {
        if (!validate_at(*op.inputs[i], depth + 1)) return invalidate(op);
        op.link_depth = std::max(op.link_depth, op.inputs[i]->link_depth + 1);
        if (op.link_depth > kMaxLinkDepth) return invalidate(op);
        // A valid Load or Nop has exactly one input, itself never a Load or Nop.
        while (is_forwarding(*op.inputs[i]) && op.inputs[i]->input_count > 0)
            op.inputs[i] = op.inputs[i]->inputs[0];
    }
    if (!check_inputs(op)) return invalidate(op);
    op.state = STATE_VALID;
    return true;
}

}  // namespace

bool validate(Operator& op) { return validate_at(op, 0); }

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

bool check_inputs(Operator& op) {
    const InputRule& r = op.type.inputs;
    switch (r.kind) {
    case InputRule::None: return no_inputs(op);
    case InputRule::All: return inputs_all(op, r.a);
    case InputRule::Exactly: return inputs_exactly(op, r.min_a, r.a);
    case InputRule::Pair: return inputs_pair(op, r.a, r.b);
    case InputRule::Runs: return inputs_runs(op, r.a, r.min_a, r.max_a, r.b, r.min_b, r.max_b);
    case InputRule::Adopt: return adopt_single_input(op, r.a, r.b);
    }
    return false;
}
