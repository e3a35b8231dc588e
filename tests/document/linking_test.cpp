/*
 * Tests relink_document, which gives each operator as inputs the operators on the row just above
 * whose x ranges overlap its own, bypasses Nops and resolves Loads by name. Validation then checks
 * input count and category, makes consumers of invalid operators invalid and flags changed blocks.
 * Crafted layouts probe the limits: more than kMaxInputs candidates, chains past kMaxLinkDepth,
 * coordinates near the int32 ends. The last test builds random documents and compares every field
 * linking writes, through link_fields, against relink_by_the_rules, a plain one-operator-at-a-time
 * reference.
 */
#include <map>
#include <random>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "document/evaluate.h"
#include "document/invalid_reason.h"
#include "document/linking.h"
#include "document/name_index.h"

using Linking = DocFixture;

TEST_F(Linking, InputsComeFromTheOverlappingRowAbove) {
    struct Case { int bx; bool linked; };
    // Ranges are half-open: width 4 at x = 0 covers 0..3, so b at 3 or -3 overlaps and b at 4 or
    // -4 does not.
    for (const Case c : {Case{3, true}, Case{4, false}, Case{-3, true}, Case{-4, false}}) {
        document().reset();
        OperatorPage& p = page();
        Operator* a = put(p, 513, 0, 0);
        Operator* b = put(p, 521, c.bx, 1);
        relink_document();
        EXPECT_EQ(b->input_count, c.linked ? 1 : 0) << c.bx;
        EXPECT_EQ(b->state, c.linked ? STATE_VALID : STATE_INVALID) << c.bx;
        if (c.linked) {
            EXPECT_EQ(b->block.inputs[0], &a->block);
        }
    }
}

TEST_F(Linking, InputsAreOrderedByXWhateverTheListOrder) {
    OperatorPage& p = page();
    Operator* right = put(p, 513, 6, 0);
    Operator* left = put(p, 513, 0, 0);
    Operator* c = put(p, 514, 2, 1, 8);
    relink_document();
    ASSERT_EQ(c->state, STATE_VALID);
    ASSERT_EQ(c->block.input_count, 2);
    // The block's inputs follow x, though the list holds the right one first.
    EXPECT_EQ(c->block.inputs[0], &left->block);
    EXPECT_EQ(c->block.inputs[1], &right->block);
}

TEST_F(Linking, NopIsBypassedAndAdoptsItsInputsCategory) {
    OperatorPage& p = page();
    Operator* source = put(p, 513, 0, 0);
    Operator* nop = put(p, -2, 0, 1);
    Operator* blur = put(p, 521, 0, 2);
    relink_document();
    EXPECT_EQ(blur->state, STATE_VALID);
    // The Blur's block reads the Flat's block directly, past the Nop.
    EXPECT_EQ(blur->block.inputs[0], &source->block);
    EXPECT_EQ(nop->block.type_code, 0x2FFFEu);
    OperatorDisplay d;
    nop->describe(d);
    EXPECT_EQ(d.colour, 0xFFC8FAFAu);
}

TEST_F(Linking, LoadFindsGlobalNamesOnAnyPageAndLocalOnlyIfUnique) {
    OperatorPage& p1 = page(0);
    OperatorPage& p2 = page(1);
    Operator* root = put(p1, 513, 0, 0, 4, ":tex");
    Operator* global_load = put(p2, -1, 0, 0, 4, ":tex");
    Operator* blur = put(p2, 521, 0, 1);
    Operator* local_load = put(p2, -1, 10, 0, 4, "x");
    put(p1, 513, 20, 0, 4, "x");  // on another page: not visible without ':'
    relink_document();
    EXPECT_EQ(global_load->state, STATE_VALID);
    EXPECT_EQ(global_load->block.type_code, 0x2FFFFu);
    // The global Load on the second page finds :tex on the first page and feeds the Blur below it.
    EXPECT_EQ(blur->block.inputs[0], &root->block);
    EXPECT_EQ(local_load->state, STATE_INVALID);

    put(p2, 513, 30, 0, 4, "x");
    relink_document();
    // One local x on the Load's own page resolves it.
    EXPECT_EQ(local_load->state, STATE_VALID);
    put(p2, 513, 40, 0, 4, "x");
    relink_document();
    EXPECT_EQ(local_load->state, STATE_INVALID);  // ambiguous
}

// A Load may name an operator on a later page: that operator's inputs must be gathered
// again before the Load is checked.
TEST_F(Linking, LoadOfALaterPageSeesThatPageRelinked) {
    Operator* load = put(page(0), -1, 0, 0, 4, ":later");
    Operator* flat = put(page(1), 513, 0, 0);
    Operator* blur = put(page(1), 521, 0, 1, 4, ":later");
    relink_document();
    EXPECT_EQ(load->state, STATE_VALID);
    // At x = 50 the Flat no longer overlaps the Blur, which is left with no input.
    flat->x = 50;  // the Blur loses its input
    relink_document();
    EXPECT_EQ(blur->state, STATE_INVALID);
    EXPECT_EQ(load->state, STATE_INVALID);
}

TEST_F(Linking, ACycleThroughALoadIsInvalid) {
    OperatorPage& p = page();
    // The Load names b and sits right above it, so b's only input is the Load, which points back
    // at b.
    Operator* load = put(p, -1, 0, 0, 4, "b");
    Operator* b = put(p, 521, 0, 1, 4, "b");
    relink_document();
    EXPECT_EQ(b->state, STATE_INVALID);
    EXPECT_EQ(load->state, STATE_INVALID);
}

TEST_F(Linking, InvalidInputsMakeConsumersInvalid) {
    OperatorPage& p = page();
    put(p, -1, 0, 0, 4, "nothing");
    Operator* blur = put(p, 521, 0, 1);
    Operator* color = put(p, 517, 0, 2);
    relink_document();
    EXPECT_EQ(blur->state, STATE_INVALID);
    EXPECT_EQ(color->state, STATE_INVALID);
    // An invalid consumer is flagged changed as well.
    EXPECT_TRUE(color->block.flags & BLOCK_CHANGED);
}

TEST_F(Linking, MoreThanSixteenCandidatesIsInvalid) {
    OperatorPage& p = page();
    // 17 Flats of width 2 at x = 0..32 all overlap the Add spanning 0..33.
    for (int i = 0; i < 17; ++i) put(p, 513, i * 2, 0, 2);
    Operator* add = put(p, 514, 0, 1, 34);
    relink_document();
    EXPECT_EQ(add->state, STATE_INVALID);

    // The inputs kept are the first sixteen in list order, wherever they sit: this row
    // lists them right to left.
    OperatorPage& q = page(1);
    // 20 Flats at x = 40 down to 2; the Add spans 0..41 and overlaps all of them, and the first
    // sixteen in the list, x = 40 down to 10, are kept.
    for (int i = 0; i < 20; ++i) put(q, 513, 40 - 2 * i, 0, 2);
    Operator* wide = put(q, 514, 0, 1, 42);
    relink_document();
    EXPECT_EQ(wide->state, STATE_INVALID);
    ASSERT_EQ(wide->input_count, kMaxInputs);
    for (int i = 0; i < kMaxInputs; ++i) EXPECT_EQ(wide->inputs[i], q.operators[size_t(i)].get()) << i;
}

// Material takes one material input followed by up to eight video textures.
TEST_F(Linking, MaterialInputRuns) {
    struct Case { std::vector<int32_t> inputs; bool valid; };
    const Case cases[] = {
        {{1282, 1025, 1025}, true}, {{1025, 1282}, false}, {{1282, 1282}, false}, {{}, false},
        {{1282}, true}, {{1282, 1025, 1025, 1025, 1025, 1025, 1025, 1025, 1025, 1025}, false},
    };
    // The last case has one material and nine VidTex, one more than eight.
    for (const Case& c : cases) {
        document().reset();
        OperatorPage& p = page();
        int x = 0;
        // Each input goes to row 1, a VidTex with a Flat above it, and the Material spans the
        // whole row at row 2, or width 4 when there are none.
        for (int32_t id : c.inputs) {
            put(p, id, x, 1, 2);
            if (id == 1025) put(p, 513, x, 0, 2);  // VidTex needs its texture
            x += 2;
        }
        Operator* material = put(p, 1281, 0, 2, x ? x : 4);
        relink_document();
        EXPECT_EQ(material->state == STATE_VALID, c.valid) << c.inputs.size();
    }
}

TEST_F(Linking, InputRulesCountAndCategory) {
    OperatorPage& p = page();
    Operator* blur_alone = put(p, 521, 0, 0);          // exactly one input, has none
    Operator* mesh = put(p, 769, 10, 0);
    Operator* tex_on_mesh = put(p, 521, 10, 1);        // wrong category
    put(p, 513, 20, 0);
    Operator* flat_under = put(p, 513, 20, 1);         // no inputs: ignores the one above
    Operator* displace_tex = put(p, 513, 34, 0, 2);
    Operator* displace_mesh = put(p, 769, 30, 0, 4);
    Operator* displace = put(p, 770, 30, 1, 6);        // mesh, then texture
    relink_document();
    EXPECT_EQ(blur_alone->state, STATE_INVALID);
    EXPECT_EQ(tex_on_mesh->state, STATE_INVALID);
    EXPECT_EQ(flat_under->state, STATE_VALID);
    EXPECT_EQ(flat_under->block.input_count, 0);
    EXPECT_EQ(displace->state, STATE_VALID);
    // Displace spans 30..35: the Mesh at 30..33 comes first by x, then the Flat at 34..35.
    EXPECT_EQ(displace->block.inputs[0], &displace_mesh->block);
    EXPECT_EQ(displace->block.inputs[1], &displace_tex->block);
    (void)mesh;
}

// Each way of being invalid, as the parameter panel words it.
TEST_F(Linking, InvalidReasonsInWords) {
    struct Case {
        std::vector<std::pair<int32_t, int>> above;  // type and width of each operator in the row above, left to right
        int32_t id;
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {{}, 521, "", "no inputs; exactly 1 expected"},
        {{{769, 4}}, 521, "", "input 1 is a mesh; a texture is expected"},
        {{{513, 2}, {513, 2}}, 521, "", "2 inputs; exactly 1 expected"},
        {{{513, 2}, {769, 2}}, 770, "", "input 1 is a texture; a mesh is expected"},
        {{{1025, 2}, {1282, 2}}, 1281, "", "input 1 is a VidTex; a material is expected"},
        {{{1282, 2}, {1282, 2}}, 1281, "", "input 2 is a material; at most 1 material expected first"},
        {{{513, 4}}, -5, "", "input 1 is a texture; a scene or an engine is expected"},
        {{{-1, 4}}, 521, "", "input 1 is not valid"},
        {{}, -1, "nothing", "no operator named 'nothing'"},
        {{}, -1, "", "a Load without its target"},
        {{{513, 2}}, 513, "", ""},
    };
    for (const Case& c : cases) {
        document().reset();
        OperatorPage& p = page();
        int x = 0;
        for (const auto& [id, width] : c.above) {
            // The operators above sit side by side on row 1, and the tested one spans their total
            // width at row 2.
            put(p, id, x, 1, width);
            if (id == 1025) put(p, 513, x, 0, width);  // a VidTex takes a texture
            x += width;
        }
        Operator* op = put(p, c.id, 0, 2, x ? x : 4, c.name);
        relink_document();
        // An empty reason marks the valid Flat of the last case.
        EXPECT_EQ(invalid_reason(*op), c.reason) << c.id << " " << c.above.size();
    }
    // More than sixteen in the row above.
    document().reset();
    for (int i = 0; i < 17; ++i) put(page(), 513, i * 2, 0, 2);
    Operator* add = put(page(), 514, 0, 1, 34);
    // A file may place an operator anywhere: one at the far edge of the grid's number
    // range on the same page is looked at without overflowing.
    put(page(), 513, INT32_MAX - 1, INT32_MAX, 8);
    relink_document();
    EXPECT_EQ(invalid_reason(*add), "more than 16 inputs");
}

TEST_F(Linking, TimeAcceptsOnlySceneOrEngineInputs) {
    OperatorPage& p = page();
    put(p, 513, 0, 0);
    Operator* on_texture = put(p, -5, 0, 1);
    put(p, 7, 10, 0);
    Operator* on_scene = put(p, -5, 10, 1);
    relink_document();
    EXPECT_EQ(on_texture->state, STATE_INVALID);
    EXPECT_EQ(on_scene->state, STATE_VALID);
    EXPECT_EQ(on_scene->block.type_code, 0x1FFFBu);
}

// Relinking an unchanged page leaves cleared flags at 0; giving the Blur a new input sets
// BLOCK_CHANGED.
TEST_F(Linking, LinkChangesSetTheChangedFlag) {
    OperatorPage& p = page();
    Operator* a = put(p, 513, 0, 0);
    Operator* b = put(p, 521, 0, 1);
    relink_document();
    b->block.flags = 0;
    relink_document();
    EXPECT_EQ(b->block.flags, 0u);
    a->x = 20;
    // The old Flat moves away and a new operator takes its place above the Blur.
    put(p, 515, 0, 0);
    relink_document();
    EXPECT_TRUE(b->block.flags & BLOCK_CHANGED);
}

TEST_F(Linking, PropagationMarksEveryDependentValidBlock) {
    OperatorPage& p = page();
    Operator* source = put(p, 513, 0, 0);
    Operator* mid = put(p, 521, 0, 1);
    Operator* top = put(p, 517, 0, 2);
    Operator* other = put(p, 513, 10, 0);
    relink_document();
    // Evaluating every block clears the flags, so what follows shows only the propagation.
    for (const auto& op : p.operators) evaluate(op->block);
    for (const auto& op : p.operators) EXPECT_EQ(op->block.flags, 0u);
    set_edit_byte(*source, "Color", 0, 7);
    sync_parameters(*source);
    invalidate_document();
    EXPECT_TRUE(mid->block.flags & BLOCK_CHANGED);
    EXPECT_TRUE(top->block.flags & BLOCK_CHANGED);
    EXPECT_EQ(other->block.flags, 0u);
    // Propagation leaves no BLOCK_MARK set on any block.
    for (const auto& op : p.operators) EXPECT_FALSE(op->block.flags & BLOCK_MARK);
}

// A crafted document may stack operators far beyond the grid: chains longer than any grid
// allows are invalid instead of recursing without bound, whatever the list order.
TEST_F(Linking, OverlongChainsAreInvalid) {
    for (bool reversed : {false, true}) {
        document().reset();
        OperatorPage& p = page();
        // n exceeds kMaxLinkDepth by 50, in one column with a Flat at row 0 and Blurs above; the
        // second pass lists the rows from the top down.
        const int n = kMaxLinkDepth + 50;
        for (int i = 0; i < n; ++i) {
            const int y = reversed ? n - 1 - i : i;
            put(p, y == 0 ? 513 : 521, 0, y);
        }
        relink_document();
        Operator* top = p.operators[reversed ? 0 : n - 1].get();
        // Index n - kMaxLinkDepth in the reversed list is row kMaxLinkDepth - 1, the same operator
        // as index kMaxLinkDepth - 1 in the forward list.
        Operator* reachable = p.operators[reversed ? n - kMaxLinkDepth : kMaxLinkDepth - 1].get();
        EXPECT_EQ(top->state, STATE_INVALID) << reversed;
        if (!reversed) {
            EXPECT_EQ(reachable->state, STATE_VALID);
        }
        invalidate_document();
        // Evaluating the invalid top after invalidation has to return instead of recursing down
        // the whole chain.
        evaluate(top->block);
        (void)reachable;
    }
}

TEST_F(Linking, CrowdedRowsLinkInListOrderAndOverflow) {
    OperatorPage& p = page();
    // The wide Flat spans -1000..3999.
    Operator* wide = put(p, 513, -1000, 0, 5000);  // overlaps everything below it
    for (int i = 0; i < 15; ++i) put(p, 513, 100 - i * 3, 0, 2);
    // Flats sit at x = 100 down to 58; c spans 60..109, so the Flat at 58..59 misses it.
    Operator* c = put(p, 514, 60, 1, 50);
    Operator* d = put(p, 514, 0, 1, 200);
    relink_document();
    EXPECT_EQ(c->state, STATE_VALID);
    EXPECT_EQ(c->input_count, 1 + 14);  // the wide one and x = 61 .. 100 (not 58)
    EXPECT_EQ(c->inputs[0], wide);
    EXPECT_EQ(d->state, STATE_VALID);  // 16 inputs
    // A seventeenth candidate under d makes it invalid.
    put(p, 513, 150, 0, 2);
    relink_document();
    EXPECT_EQ(d->state, STATE_INVALID);
}

// Rows spread far apart (a crafted file) link like rows next to each other.
TEST_F(Linking, RowsFarApartLinkAsNeighbours) {
    OperatorPage& p = page();
    // Each source sits exactly one row below its consumer, while the two pairs lie about 4e9 rows
    // apart, beyond the range of int32.
    Operator* top = put(p, 521, 0, 2000000001);
    Operator* far_low = put(p, 513, 0, -2000000000);
    Operator* source = put(p, 513, 0, 2000000000);
    Operator* above_far = put(p, 521, 0, -1999999999);
    relink_document();
    EXPECT_EQ(top->state, STATE_VALID);
    EXPECT_EQ(top->block.inputs[0], &source->block);
    EXPECT_EQ(above_far->block.inputs[0], &far_low->block);
}

// The index relinking resolves Loads with answers exactly as find_operator's scan.
TEST_F(Linking, NameIndexAnswersAsTheScan) {
    // (i + pg) % 4 skips one slot in four at a different place on each page, so the three pages
    // hold different sets of names.
    const char* names[] = {":a", ".:a", "b", ".b", "c", "", ".", "c", ":z"};
    for (int pg = 0; pg < 3; ++pg)
        for (int i = 0; i < 9; ++i)
            if ((i + pg) % 4 != 0) put(page(pg), 513, 5 * i, 10 * pg, 4, names[i]);
    put(page(1), -1, 0, 50, 4, "b");  // a Load never counts as a match
    NameIndex index;
    index.rebuild(document());
    const char* queries[] = {":a", ".:a", "b", ".b", "c", ".c", "", ".", "..", "..b", "..:a", ":z", ":missing", "z"};
    for (const char* q : queries)
        for (uint32_t pg = 0; pg < 3; ++pg)
            EXPECT_EQ(index.find(q, pg), find_operator(q, document().pages[pg].get())) << q << " page " << pg;
}

namespace {

// Relinking as the rules say it, one operator at a time: the overlapping operators of the
// row above in list order (more than kMaxInputs make it invalid), a Load's named operator
// through find_operator, then validation of every operator in document order.
void relink_by_the_rules() {
    // Every operator starts unvalidated with no inputs, so nothing from an earlier relink
    // survives.
    auto& pages = document().pages;
    for (const auto& p : pages)
        for (const auto& op : p->operators) {
            op->state = STATE_UNVALIDATED;
            op->input_count = 0;
        }
    for (const auto& p : pages)
        for (const auto& op : p->operators) {
            if (op->kind & KIND_LOAD) {
                // A Load takes only its named operator and skips the row-above scan; with no match
                // it is invalid.
                if (Operator* target = find_operator(op->name, p.get())) {
                    op->inputs[0] = target;
                    op->input_count = 1;
                } else {
                    op->state = STATE_INVALID;
                }
                continue;
            }
            int found = 0;
            for (const auto& above : p->operators) {
                // Coordinates widen to int64 so that x + width and y - 1 cannot overflow at the
                // grid's edges.
                const bool overlaps = int64_t{above->x} < int64_t{op->x} + op->width &&
                                      int64_t{above->x} + above->width > op->x;
                if (above->y != int64_t{op->y} - 1 || !overlaps) continue;
                // found counts every candidate, while only the first kMaxInputs in list order are
                // stored.
                if (found++ < kMaxInputs) op->inputs[op->input_count++] = above.get();
            }
            if (found > kMaxInputs) op->state = STATE_INVALID;
        }
    // Validation runs after all inputs are set, since a Load may point to a later page.
    for (const auto& p : pages)
        for (const auto& op : p->operators) validate(*op);
}

// Everything linking writes, with operators and blocks as (page, position) numbers.
std::vector<std::string> link_fields() {
    // Pointers differ from run to run, so each operator and its block map to page.position, which
    // both runs share.
    std::map<const void*, std::string> id;
    auto& pages = document().pages;
    for (size_t p = 0; p < pages.size(); ++p)
        for (size_t i = 0; i < pages[p]->operators.size(); ++i) {
            const Operator* op = pages[p]->operators[i].get();
            id[op] = id[&op->block] = std::to_string(p) + "." + std::to_string(i);
        }
    std::vector<std::string> out;
    for (const auto& p : pages)
        for (const auto& op : p->operators) {
            std::string s = id[op.get()] + " state " + std::to_string(op->state) + " inputs " +
                            std::to_string(op->input_count) + " depth " + std::to_string(op->link_depth) + " [";
            // Null input slots print as -.
            for (const Operator* in : op->inputs) s += " " + (in ? id[in] : "-");
            s += " ] block " + std::to_string(op->block.input_count) + " flags " + std::to_string(op->block.flags) +
                 " type " + std::to_string(op->block.type_code) + " [";
            for (const ParameterBlock* in : op->block.inputs) s += " " + (in ? id[in] : "-");
            out.push_back(s + " ]");
        }
    return out;
}

// A random document (a few pages of crowded small grids, Loads and Nops, shared and local
// names), relinked, edited and relinked again.
std::vector<std::vector<std::string>> relink_random_document(uint32_t seed, void (*relink)()) {
    // Repeated codes make those types more likely.
    const int32_t types[] = {513, 513, 521, 521, 517, 514, 769, 770, 1281, 1282, 1025, -1, -1, -2, -2, -5, 7};
    const char* names[] = {"", "", "", ":a", ":b", "a", "b", ".a", ".:b", "..a"};
    std::mt19937 random(seed);
    // mt19937 gives the same sequence for a seed, so both runs build and edit the same document as
    // long as the relink under test draws no numbers.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    document().reset();
    const int page_count = 1 + pick(3), columns = 2 + pick(12);
    for (int p = 0; p < page_count; ++p) {
        OperatorPage& page = *add_page();
        for (int i = pick(50); i > 0; --i)
            put_operator(page, types[pick(17)], pick(columns), pick(6), 1 + pick(seed % 3 ? 6 : 24), names[pick(10)]);
    }
    std::vector<std::vector<std::string>> steps;
    // Four rounds: relink, record, then four random edits that move, rename, clear flags or
    // delete.
    for (int step = 0; step < 4; ++step) {
        relink();
        steps.push_back(link_fields());
        for (int edit = 0; edit < 4; ++edit) {
            OperatorPage& page = *document().pages[pick(page_count)];
            // An empty page gets no edit, and no further number is drawn.
            if (page.operators.empty()) continue;
            Operator& op = *page.operators[pick(static_cast<int>(page.operators.size()))];
            switch (pick(5)) {
            case 0: op.x = pick(columns); break;
            case 1: op.y = pick(6); break;
            case 2: op.set_name(names[pick(10)]); break;
            // Clearing flags checks that relinking sets BLOCK_CHANGED the same way in both.
            case 3: op.block.flags = 0; break;
            case 4: page.remove_operator(&op); break;
            }
        }
    }
    return steps;
}

}  // namespace

// ASSERT stops at the first seed whose steps differ and prints it.
TEST_F(Linking, RelinkingAnswersAsTheRulesOnRandomDocuments) {
    for (uint32_t seed = 0; seed < 200; ++seed)
        ASSERT_EQ(relink_random_document(seed, relink_document), relink_random_document(seed, relink_by_the_rules))
            << "seed " << seed;
}
