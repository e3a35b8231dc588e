#include "document/linking.h"

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "document/name_index.h"
#include "document/page.h"

namespace {

// Where an operator sits, copied out of it so that sorting and sweeping a page's grid touch
// one small array instead of every operator.
struct Cell {
    int32_t x, y, width;
    uint32_t tag;  // twice the index in the page's list, plus 1 for a Load (it takes no inputs from the grid)
    uint32_t index() const { return tag >> 1; }
    bool load() const { return tag & 1; }
};

// Linking touches two cache lines of each operator (see Operator).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(alignof(Operator) == 64 && offsetof(Operator, inputs) + 3 * sizeof(Operator*) <= 64);
static_assert(offsetof(Operator, name) % 64 == 0 && offsetof(Operator, block) == offsetof(Operator, name) + kNameSize &&
              offsetof(Operator, block) + offsetof(ParameterBlock, inputs) + 2 * sizeof(ParameterBlock*) <=
                  offsetof(Operator, name) + 64);
#pragma GCC diagnostic pop

// A large document does not fit in the cache. A page's operators mostly sit one after the
// other in their slabs, where the processor fetches ahead by itself; fetching them by hand
// while linking measured slower. The survey fetches each operator's first line ahead, and
// pages validated only once every page is linked (out of the cache by then) both lines.
constexpr size_t kSurveyAhead = 16;
constexpr size_t kValidateAhead = 12;
void prefetch_lines(const Operator& op) {
    __builtin_prefetch(&op);
    __builtin_prefetch(op.name);
}

// Where a page's cells and Loads are in LinkScratch.
struct PageSpan {
    size_t cells;
    size_t loads_begin, loads_end;
};

// What linking keeps from one relink to the next (so that a warm relink allocates nothing):
// every page's cells in list order, the page being linked sorted, and the Loads.
struct LinkScratch {
    std::vector<Cell> cells;
    std::vector<PageSpan> pages;
    std::vector<Cell> sorted;  // by (y, x, list index)
    std::vector<uint32_t> row_start;
    std::vector<Operator*> loads;
};

// Resets the page's operators, notes where they sit, lists its Loads and indexes its names.
void survey_page(const OperatorPage& page, uint32_t page_number, NameIndex& names, LinkScratch& scratch) {
    const auto& ops = page.operators;
    const size_t n = ops.size();
    PageSpan& span = scratch.pages[page_number];
    span.loads_begin = scratch.loads.size();
    Cell* cell = scratch.cells.data() + span.cells;
    for (uint32_t i = 0; i < n; ++i) {
        if (i + kSurveyAhead < n) __builtin_prefetch(ops[i + kSurveyAhead].get());
        Operator& r = *ops[i];
        const bool load = (r.kind & KIND_LOAD) != 0;
        cell[i] = {r.x, r.y, r.width, i << 1 | uint32_t{load}};
        r.input_count = 0;
        r.state = STATE_UNVALIDATED;
        if (load) scratch.loads.push_back(&r);
        else if (r.name[0] != '\0') names.add(r, page_number);
    }
    span.loads_end = scratch.loads.size();
}

// Sorts a page's cells by (y, x, list index) into scratch.sorted. Pages keep their rows
// within a small range, so cells are distributed by y in one pass (stable: list order
// stays) and each row sorted by x; a page spread wider sorts outright.
void sort_cells(const Cell* in, size_t n, LinkScratch& scratch) {
    std::vector<Cell>& out = scratch.sorted;
    out.resize(n);
    if (n == 0) return;
    int32_t y0 = in[0].y, y1 = in[0].y;
    for (size_t i = 1; i < n; ++i) {
        y0 = std::min(y0, in[i].y);
        y1 = std::max(y1, in[i].y);
    }
    const int64_t span = int64_t{y1} - y0 + 1;
    if (span > 2 * static_cast<int64_t>(n) + 64) {
        std::copy(in, in + n, out.begin());
        std::sort(out.begin(), out.end(), [](const Cell& p, const Cell& q) {
            return p.y != q.y ? p.y < q.y : p.x != q.x ? p.x < q.x : p.tag < q.tag;
        });
        return;
    }
    std::vector<uint32_t>& start = scratch.row_start;
    start.assign(static_cast<size_t>(span) + 1, 0);
    for (size_t i = 0; i < n; ++i) ++start[static_cast<size_t>(int64_t{in[i].y} - y0) + 1];
    for (size_t r = 1; r < start.size(); ++r) start[r] += start[r - 1];
    for (size_t i = 0; i < n; ++i) out[start[static_cast<size_t>(int64_t{in[i].y} - y0)]++] = in[i];
    // start[r] is now the end of row r; insertion sort by x keeps list order for equal x.
    size_t begin = 0;
    for (size_t r = 0; r + 1 < start.size(); ++r) {
        const size_t end = start[r];
        for (size_t i = begin + 1; i < end; ++i) {
            if (out[i - 1].x <= out[i].x) continue;
            const Cell c = out[i];
            size_t j = i;
            for (; j > begin && out[j - 1].x > c.x; --j) out[j] = out[j - 1];
            out[j] = c;
        }
        begin = end;
    }
}

// Gives op the operators of the row above, up to above_end (sorted by x), that overlap
// it, in list order: the first kMaxInputs of them, and invalid when there are more. widest
// is the row's widest operator, so only x in (op.x - widest, op.x + op.width) can overlap;
// from is where that range starts (it only moves right as op.x grows).
void gather_inputs(Operator& op, const Cell& r, const Cell* above_end, const Cell*& from,
                   int64_t widest, const std::vector<std::unique_ptr<Operator>>& ops) {
    const int64_t low = int64_t{r.x} - widest + 1, high = int64_t{r.x} + r.width;
    while (from != above_end && from->x < low) ++from;
    // By list index, at most kMaxInputs + 1 kept: a crowded row costs a few steps per
    // operator, not one per operator already listed.
    uint32_t found[kMaxInputs + 1];
    size_t count = 0;
    for (const Cell* c = from; c != above_end && c->x < high; ++c) {
        if (int64_t{c->x} + c->width <= r.x) continue;
        if (count <= size_t(kMaxInputs)) found[count++] = c->index();
        else if (c->index() < found[kMaxInputs]) found[kMaxInputs] = c->index();
        else continue;
        for (size_t j = count - 1; j > 0 && found[j - 1] > found[j]; --j) std::swap(found[j - 1], found[j]);
    }
    const size_t linked = std::min(count, size_t(kMaxInputs));
    for (size_t j = 0; j < linked; ++j) op.inputs[j] = ops[found[j]].get();
    op.input_count = static_cast<int32_t>(linked);
    if (count > linked) op.state = STATE_INVALID;
}

// Gathers the inputs of every operator of the page but the Loads, sweeping each grid row
// against the row above.
void link_page(OperatorPage& page, const Cell* cells, LinkScratch& scratch) {
    const auto& ops = page.operators;
    const size_t n = ops.size();
    sort_cells(cells, n, scratch);
    const Cell* c = scratch.sorted.data();
    const Cell* above = nullptr;
    const Cell* above_end = nullptr;
    int64_t above_widest = 0;
    for (size_t i = 0; i < n;) {
        const int32_t y = c[i].y;
        const bool linked = above && int64_t{above->y} == int64_t{y} - 1;
        const Cell* from = above;
        int64_t widest = c[i].width;
        size_t end = i;
        for (; end < n && c[end].y == y; ++end) {
            widest = std::max<int64_t>(widest, c[end].width);
            if (!linked || c[end].load()) continue;
            gather_inputs(*ops[c[end].index()], c[end], above_end, from, above_widest, ops);
        }
        above = c + i;
        above_end = c + end;
        above_widest = widest;
        i = end;
    }
}

// Links the page's Loads to the operators they name; true when none of them names an
// operator on a later page.
bool link_loads(const NameIndex& names, const LinkScratch& scratch, uint32_t page_number) {
    bool earlier = true;
    const PageSpan& span = scratch.pages[page_number];
    for (size_t l = span.loads_begin; l < span.loads_end; ++l) {
        Operator& r = *scratch.loads[l];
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
    const int n = op.input_count;
    if (n > 1) sort_inputs_by_x(op);
    // Nothing reads the depth of an operator being validated, so it is written once.
    int link_depth = 1;
    for (int i = 0; i < n; ++i) {
        Operator* in = op.inputs[i];
        const bool valid = in->state == STATE_VALID || validate_at(*in, depth + 1);
        if (valid) link_depth = std::max(link_depth, in->link_depth + 1);
        if (!valid || link_depth > kMaxLinkDepth) {
            op.link_depth = link_depth;
            return invalidate(op);
        }
        // A valid Load or Nop has exactly one input, itself never a Load or Nop.
        if (is_forwarding(*in)) {
            while (is_forwarding(*in) && in->input_count > 0) in = in->inputs[0];
            op.inputs[i] = in;
        }
    }
    op.link_depth = link_depth;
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
    scratch.pages.resize(pages.size());
    size_t total = 0;
    for (uint32_t p = 0; p < pages.size(); ++p) {
        scratch.pages[p].cells = total;
        total += pages[p]->operators.size();
    }
    scratch.cells.resize(total);
    scratch.loads.clear();
    // Last page first: the pages linked first are then the ones surveyed last, still in the
    // cache when the document does not fit.
    for (uint32_t p = static_cast<uint32_t>(pages.size()); p-- > 0;) survey_page(*pages[p], p, names, scratch);
    names.sort();
    uint32_t validated = 0;
    for (uint32_t p = 0; p < pages.size(); ++p) {
        link_page(*pages[p], scratch.cells.data() + scratch.pages[p].cells, scratch);
        if (link_loads(names, scratch, p) && validated == p) {
            // Just linked: its operators are in the cache.
            for (const auto& op : pages[p]->operators) validate(*op);
            ++validated;
        }
    }
    for (uint32_t p = validated; p < pages.size(); ++p) {
        const auto& ops = pages[p]->operators;
        for (size_t i = 0; i < ops.size(); ++i) {
            if (i + kValidateAhead < ops.size()) prefetch_lines(*ops[i + kValidateAhead]);
            validate(*ops[i]);
        }
    }
}

bool link_inputs(Operator& op, uint32_t category) {
    const int n = op.input_count;
    if (n <= 0) return false;
    ParameterBlock& b = op.block;
    // Only what differs is written, so that an unchanged block's line stays clean.
    bool changed = b.input_count != n;
    if (changed) b.input_count = n;
    bool matches = true;
    int i = 0;
    for (; i < n && matches; ++i) {
        ParameterBlock* in = &op.inputs[i]->block;
        if (b.inputs[i] != in) {
            changed = true;
            b.inputs[i] = in;
        }
        matches = category == CAT_ANY || category_of(in->type_code) == category;
    }
    if (changed) b.flags |= BLOCK_CHANGED;
    return matches;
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
