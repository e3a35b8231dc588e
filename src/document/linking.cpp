#include "document/linking.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "document/name_index.h"
#include "document/page.h"

namespace {

// Where an operator sits, copied out of the operator so that sorting and searching the
// grid touch one small array instead of every operator.
struct Cell {
    int64_t y, x, width;
    uint32_t index;  // in the page's list
};

// The operators of one grid row, sorted by x, and the widest of them: an operator of the
// row overlaps [x, x + width) only if its own x lies in (x - widest, x + width).
struct GridRow {
    int64_t y;
    size_t begin, end;  // range in cells
    int64_t widest;
};

// A page's cells sorted by (y, x, list index), its rows, and buffers for the next page.
struct RowIndex {
    std::vector<Cell> cells, unsorted;
    std::vector<GridRow> rows;
    std::vector<uint32_t> row_start;
};

// Pages keep their rows within a small range, so cells are distributed by y in one pass
// (stable: list order stays) and each row sorted by x; a page spread wider sorts outright.
void sort_cells(RowIndex& index) {
    std::vector<Cell>& in = index.unsorted;
    std::vector<Cell>& out = index.cells;
    out.resize(in.size());
    if (in.empty()) return;
    const auto [low, high] = std::minmax_element(in.begin(), in.end(), [](const Cell& a, const Cell& b) { return a.y < b.y; });
    const int64_t y0 = low->y, span = high->y - low->y + 1;
    if (span > 2 * static_cast<int64_t>(in.size()) + 64) {
        out = in;
        std::sort(out.begin(), out.end(), [](const Cell& p, const Cell& q) {
            return p.y != q.y ? p.y < q.y : p.x != q.x ? p.x < q.x : p.index < q.index;
        });
        return;
    }
    std::vector<uint32_t>& start = index.row_start;
    start.assign(static_cast<size_t>(span) + 1, 0);
    for (const Cell& c : in) ++start[static_cast<size_t>(c.y - y0) + 1];
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    for (const Cell& c : in) out[start[static_cast<size_t>(c.y - y0)]++] = c;
    // start[r] is now the end of row r; insertion sort by x keeps list order for equal x.
    size_t begin = 0;
    for (size_t r = 0; r + 1 < start.size(); ++r) {
        const size_t end = start[r];
        for (size_t i = begin + 1; i < end; ++i) {
            const Cell c = out[i];
            size_t j = i;
            for (; j > begin && out[j - 1].x > c.x; --j) out[j] = out[j - 1];
            out[j] = c;
        }
        begin = end;
    }
}

void index_rows(RowIndex& index) {
    sort_cells(index);
    index.rows.clear();
    for (size_t i = 0; i < index.cells.size(); ++i) {
        const Cell& c = index.cells[i];
        if (index.rows.empty() || index.rows.back().y != c.y) index.rows.push_back({c.y, i, i, c.width});
        GridRow& row = index.rows.back();
        row.end = i + 1;
        row.widest = std::max(row.widest, c.width);
    }
}

// Indices of the operators in the row above cell r that overlap it, in list order: the
// first kMaxInputs + 1 of them, enough to link and to tell that there are too many.
void gather_inputs(const RowIndex& index, const Cell& r, std::vector<uint32_t>& out) {
    out.clear();
    const int64_t above = r.y - 1;
    const auto row = std::lower_bound(index.rows.begin(), index.rows.end(), above,
                                      [](const GridRow& g, int64_t y) { return g.y < y; });
    if (row == index.rows.end() || row->y != above) return;
    const int64_t low = r.x - row->widest + 1;
    const int64_t high = r.x + r.width;
    const auto end = index.cells.begin() + row->end;
    auto it = std::lower_bound(index.cells.begin() + row->begin, end, low,
                               [](const Cell& c, int64_t x) { return c.x < x; });
    for (; it != end && it->x < high; ++it) {
        if (it->x + it->width <= r.x) continue;
        // Insertion by list index into a list of at most kMaxInputs + 1, so that a crowded
        // row costs a few steps per operator, not one per operator already listed.
        if (out.size() <= size_t(kMaxInputs)) out.push_back(it->index);
        else if (it->index < out.back()) out.back() = it->index;
        else continue;
        for (size_t j = out.size() - 1; j > 0 && out[j - 1] > out[j]; --j) std::swap(out[j - 1], out[j]);
    }
}

// Operators are scattered over the heap; fetching the next ones while working on this one
// keeps large documents from waiting on memory. Only the lines linking touches are
// fetched: the head (position, kind, state, the name's first byte), the first inputs and
// the block's head with its first inputs.
constexpr size_t kPrefetchAhead = 12;
void prefetch_head(const std::vector<std::unique_ptr<Operator>>& ops, size_t i) {
    if (i < ops.size()) __builtin_prefetch(ops[i].get());
}
void prefetch_links(const std::vector<std::unique_ptr<Operator>>& ops, size_t i) {
    if (i >= ops.size()) return;
    const Operator& op = *ops[i];
    __builtin_prefetch(&op);
    __builtin_prefetch(&op.inputs[0]);
    __builtin_prefetch(&op.block.input_count);
}

struct PendingLoad {
    Operator* op;
    uint32_t page;
};

// What linking keeps from one relink to the next (so that a warm relink allocates nothing):
// every page's cells in list order, the buffers of the page being linked, and the Loads.
struct LinkScratch {
    std::vector<Cell> cells;
    std::vector<size_t> page_cells;  // first cell of each page, and the end
    RowIndex rows;
    std::vector<uint32_t> candidates;
    std::vector<PendingLoad> loads;
    std::vector<size_t> page_loads;  // first Load of each page, and the end
};

// Resets the page's operators, notes where they sit, lists its Loads and indexes its names.
void survey_page(const OperatorPage& page, uint32_t page_number, NameIndex& names, LinkScratch& scratch) {
    const auto& ops = page.operators;
    scratch.page_cells.push_back(scratch.cells.size());
    scratch.page_loads.push_back(scratch.loads.size());
    for (uint32_t i = 0; i < ops.size(); ++i) {
        prefetch_head(ops, i + kPrefetchAhead);
        Operator& r = *ops[i];
        scratch.cells.push_back({r.y, r.x, r.width, i});
        r.input_count = 0;
        r.state = STATE_UNVALIDATED;
        if (r.kind & KIND_LOAD) scratch.loads.push_back({&r, page_number});
        else names.add(r, page_number);
    }
}

// Gathers the inputs of every operator of the page but the Loads.
void link_page(OperatorPage& page, uint32_t page_number, LinkScratch& scratch) {
    const auto& ops = page.operators;
    RowIndex& index = scratch.rows;
    index.unsorted.assign(scratch.cells.begin() + std::ptrdiff_t(scratch.page_cells[page_number]),
                          scratch.cells.begin() + std::ptrdiff_t(scratch.page_cells[page_number + 1]));
    index_rows(index);
    std::vector<uint32_t>& candidates = scratch.candidates;
    for (uint32_t i = 0; i < ops.size(); ++i) {
        prefetch_links(ops, i + kPrefetchAhead);
        Operator& r = *ops[i];
        if (r.kind & KIND_LOAD) continue;
        gather_inputs(index, index.unsorted[i], candidates);
        for (uint32_t c : candidates) {
            if (r.input_count == kMaxInputs) break;
            r.inputs[r.input_count++] = ops[c].get();
        }
        if (candidates.size() > static_cast<size_t>(kMaxInputs)) r.state = STATE_INVALID;
    }
}

// Links the page's Loads to the operators they name; true when none of them names an
// operator on a later page.
bool link_loads(const NameIndex& names, const LinkScratch& scratch, uint32_t page_number) {
    bool earlier = true;
    for (size_t l = scratch.page_loads[page_number]; l < scratch.page_loads[page_number + 1]; ++l) {
        Operator& r = *scratch.loads[l].op;
        uint32_t target_page = 0;
        if (Operator* t = names.find(r.name, page_number, &target_page)) {
            r.inputs[0] = t;
            r.input_count = 1;
            earlier = earlier && target_page <= page_number;
        } else {
            r.state = STATE_INVALID;
        }
    }
    return earlier;
}

}  // namespace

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

// Operators are validated page by page in list order. Validation only reaches other pages
// through Loads, so a page whose Loads name operators on pages up to its own is validated as
// soon as it is linked, while its operators are still in the cache; once a page names a
// later one, the rest wait until every page is linked, which keeps the order (and so every
// depth a chain is first reached at) the same.
void relink_document() {
    auto& pages = document().pages;
    // Kept from one relink to the next, so that relinking allocates nothing once warm.
    static NameIndex names;
    static LinkScratch scratch;
    names.clear();
    scratch.cells.clear();
    scratch.page_cells.clear();
    scratch.loads.clear();
    scratch.page_loads.clear();
    for (uint32_t p = 0; p < pages.size(); ++p) survey_page(*pages[p], p, names, scratch);
    scratch.page_cells.push_back(scratch.cells.size());
    scratch.page_loads.push_back(scratch.loads.size());
    names.sort();
    auto validate_page = [](const OperatorPage& page) {
        for (size_t i = 0; i < page.operators.size(); ++i) {
            prefetch_links(page.operators, i + kPrefetchAhead);
            validate(*page.operators[i]);
        }
    };
    uint32_t validated = 0;
    for (uint32_t p = 0; p < pages.size(); ++p) {
        link_page(*pages[p], p, scratch);
        if (link_loads(names, scratch, p) && validated == p) {
            validate_page(*pages[p]);
            ++validated;
        }
    }
    for (uint32_t p = validated; p < pages.size(); ++p) validate_page(*pages[p]);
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
