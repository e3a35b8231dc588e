/*
 * Exercises the operator registry and the operators built from it. This covers the factory that
 * maps a signed 16-bit id or a full type code to a type, and the per-type parameter tables with
 * their edit and runtime areas. It also covers syncing edits into the runtime block, display names
 * and colours, name lookup across pages, the page limit, text recompilation and the slab
 * allocator. Tests use DocFixture's document, page() and put(), which places an operator of a
 * given id at x, y with an optional width and name.
 */
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "doc_fixture.h"
#include "document/flt16.h"
#include "operators/special/special_operators.h"
#include "document/text_doc.h"
#include "operators/family_rows.h"
#include "operators/scene/material_operators.h"
#include "operators/texture/texture_operators.h"

using OperatorModel = DocFixture;

// create_operator reads only the low 16 bits, as a signed value. So 0x20209 and 521 (0x209) both
// give Blur, and -1, 0xFFFF and 0x2FFFF all give Load.
TEST_F(OperatorModel, FactoryTakesIdsAsSigned16Bits) {
    struct Case { int32_t id; const char* name; };
    const Case cases[] = {
        {0x20209, "Blur"}, {521, "Blur"}, {-1, "Load"}, {0xFFFF, "Load"}, {0x2FFFF, "Load"},
        {-5, "Time"}, {0x30306, "WgtDir"}, {1538, "Demo"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Operator> op(create_operator(c.id));
        ASSERT_NE(op, nullptr) << c.id;
        EXPECT_STREQ(op->descriptors[0].label, c.name) << c.id;
    }
    // Ids with no type return nullptr, including 0x20200, whose low half is 512.
    for (int32_t unknown : {9, 0, 512, 780, -6, 0x20200})
        EXPECT_EQ(create_operator(unknown), nullptr) << unknown;
}

// Every type: the header row names it, the block starts as constructed, the layout string
// is as long as the runtime area and the class's runtime record has exactly that size.
TEST_F(OperatorModel, EveryTypeConstructsConsistently) {
    std::set<uint32_t> codes;
    for (const OperatorType& t : operator_types()) {
        SCOPED_TRACE(t.name);
        // Type codes must be unique across the registry.
        EXPECT_TRUE(codes.insert(t.type_code).second);
        auto op = std::make_unique<Operator>(t);
        ASSERT_NE(op->descriptors, nullptr);
        EXPECT_EQ(op->descriptors[0].type, PT_HEADER);
        EXPECT_STREQ(op->descriptors[0].label, t.name);
        EXPECT_EQ(op->block.type_code, t.type_code);
        // The id is the code's low 16 bits read as signed; for example, 0xFFFC gives -4.
        EXPECT_EQ(static_cast<int16_t>(t.type_code & 0xFFFF), t.id);
        // A new block starts flagged as changed, and a new operator has width 4.
        EXPECT_EQ(op->block.flags, BLOCK_CHANGED);
        EXPECT_EQ(op->width, 4);
        const int size = op->type.runtime_size;
        if (op->type.params_size) {
            EXPECT_EQ(static_cast<size_t>(size), op->type.params_size);
        }
        // Types without runtime parameters get neither data nor a layout.
        if (size == 0) {
            EXPECT_EQ(op->block.data, nullptr);
            EXPECT_EQ(op->block.layout, nullptr);
            continue;
        }
        // The layout string has one code per runtime byte, each below 7, with LC_END right after
        // the last.
        EXPECT_EQ(op->block.layout[size], LC_END);
        for (int i = 0; i < size; ++i) EXPECT_LT(op->block.layout[i], 7) << i;
    }
    // Adding or removing a type changes this count.
    EXPECT_EQ(operator_types().size(), 44u);
}

// The small player holds the rows its export's type codes select: the registry's rows, in
// its order, and nothing for a code no type has.
TEST_F(OperatorModel, TypeCodesSelectTheRegistrysRows) {
    // The input is unsorted and holds two unregistered codes: 0x12345, and 0x2FFFC, which shares
    // its low 16 bits with 0xFFFC. Selection here matches full codes.
    static constexpr uint32_t codes[] = {0x60601, 0xFFFC, 0x20201, 0x12345, 0x2FFFC};
    // count_selected sizes the array, and both calls are constexpr, so the selection is made at
    // compile time.
    constexpr auto rows = family_rows::selected_rows<family_rows::count_selected(codes)>(codes);
    std::vector<uint32_t> selected;
    for (const OperatorType& t : rows) {
        selected.push_back(t.type_code);
        // Each selected row carries the same compute, descriptor and layout pointers as the
        // registry's entry.
        const OperatorType* registered = find_operator_type(int32_t(t.type_code));
        ASSERT_NE(registered, nullptr);
        EXPECT_EQ(t.compute, registered->compute);
        EXPECT_EQ(t.descriptors, registered->descriptors);
        EXPECT_EQ(t.layout, registered->layout);
    }
    // The result follows the registry's order, not the input's, and the unknown codes yield
    // nothing.
    EXPECT_EQ(selected, (std::vector<uint32_t>{0xFFFC, 0x20201, 0x60601}));
    // all_rows() mirrors the whole registry, entry for entry.
    constexpr auto all = family_rows::all_rows();
    ASSERT_EQ(all.size(), operator_types().size());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i].type_code, operator_types()[i].type_code);
}

namespace {

// An operator of `type` built on the table's value rows alone (as the small player builds
// it) starts with the same parameters, texts and splines as on the whole table.
template <const auto& Table>
void expect_value_rows_start_alike(uint32_t type_code) {
    const OperatorType& type = *find_operator_type(int32_t(type_code));
    // Copies the type and swaps in the table reduced to its value-holding rows.
    OperatorType values_only = type;
    values_only.descriptors = param_layout::LaidOut<Table>::value_rows_only.data();
    auto whole = std::make_unique<Operator>(type);
    auto reduced = std::make_unique<Operator>(values_only);
    EXPECT_EQ(whole->texts.size(), reduced->texts.size());
    EXPECT_EQ(whole->splines.size(), reduced->splines.size());
    for (const ParamDescriptor* r = type.descriptors; r->type != PT_END; ++r) {
        if (r->type == PT_TEXT) {
            // Text rows hold 8 bytes per operator in the edit area, and text and spline rows hold
            // 8 in the block. These are cleared in both operators, so only parameter values are
            // compared.
            for (Operator* op : {whole.get(), reduced.get()}) std::memset(op->values + r->edit_offset, 0, 8);
        }
        if (r->type == PT_TEXT || r->type == PT_SPLINE) {
            for (Operator* op : {whole.get(), reduced.get()}) std::memset(op->block.data + r->block_offset, 0, 8);
        }
    }
    // Once those slots are cleared, both areas must match byte for byte.
    EXPECT_EQ(whole->edit_area, reduced->edit_area);
    EXPECT_EQ(whole->runtime_area, reduced->runtime_area);
    // The reduced table may contain only rows for which holds_value is true.
    for (const ParamDescriptor* r = values_only.descriptors; r->type != PT_END; ++r)
        EXPECT_TRUE(param_layout::holds_value(r->type)) << r->label;
}

}  // namespace

// Tables with choices, pads, stages, tabs and groups, texts and a spline.
TEST_F(OperatorModel, ValueRowsStartOperatorsLikeTheWholeTable) {
    // Each table is paired with the type code of the operator that uses it.
    expect_value_rows_start_alike<texture_family::text_rows>(0x2020C);
    expect_value_rows_start_alike<material_family::matpass_rows>(0x50502);
    expect_value_rows_start_alike<special_family::time_rows>(0xFFFB);
    expect_value_rows_start_alike<scene_family::spline_rows>(0x1000B);
    expect_value_rows_start_alike<mesh_family::cylinder_rows>(0x30308);
}

TEST_F(OperatorModel, TypeCodesRepeatTheCategoryExceptScene) {
    for (const OperatorType& t : operator_types()) {
        // The second byte of a code repeats its category. The exceptions: category 0 carries 0xFF
        // there (as 0xFFFC does), and scene types carry 0 (0x10001 for scene.Add).
        const uint32_t cat = category_of(t.type_code);
        if (cat == 0 || cat == CAT_SCENE) EXPECT_EQ((t.type_code >> 8) & 0xFF, cat == 0 ? 0xFFu : 0u) << t.name;
        else EXPECT_EQ((t.type_code >> 8) & 0xFF, cat) << t.name;
    }
}

TEST_F(OperatorModel, MenuKeysAndModes) {
    // The key is the character after " - "; a label without one has key 0.
    EXPECT_EQ(menu_key("Blur - B"), 'B');
    EXPECT_EQ(menu_key("Comment"), 0);
    EXPECT_EQ(find_operator_type(0x30306)->mode, kMenuNone);
    // A bare name shared by several families is ambiguous and gives nullptr; a family prefix picks
    // one.
    EXPECT_EQ(find_operator_type("tex.Add")->type_code, 0x20202u);
    EXPECT_EQ(find_operator_type("mesh.Add")->type_code, 0x30309u);
    EXPECT_EQ(find_operator_type("scene.Add")->type_code, 0x10001u);
    EXPECT_EQ(find_operator_type("Add"), nullptr);  // ambiguous
    // Strings may also be hex type codes or signed decimal ids: "-3" yields 0xFFFD, the code whose
    // low 16 bits read as -3.
    EXPECT_EQ(find_operator_type("0x2020C")->id, 524);
    EXPECT_EQ(find_operator_type("-3")->type_code, 0xFFFDu);
}

TEST_F(OperatorModel, LayoutWritesDefaultsPerComponent) {
    std::unique_ptr<Operator> glow(create_operator(515));
    const ParamDescriptor* center = find_row(*glow, "Center");
    ASSERT_NE(center, nullptr);
    EXPECT_EQ(center->count, 2);
    // Defaults are written per component into both the edit values and the runtime block, so
    // Glow's two-component Center gets 128 in each.
    EXPECT_EQ(glow->values[center->edit_offset], 128);
    EXPECT_EQ(glow->values[center->edit_offset + 1], 128);
    const GlowParams& p = params<GlowParams>(glow->block);
    EXPECT_EQ(p.center[0], 128);
    EXPECT_EQ(p.color[3], 255);
    EXPECT_EQ(p.gamma, 128);

    std::unique_ptr<Operator> text(create_operator(524));
    const TextParams& t = params<TextParams>(text->block);
    EXPECT_EQ(t.position[0], 10);
    EXPECT_EQ(t.position[1], 10);
    // A row's components string lists its component names; Flags has the single component "0".
    EXPECT_EQ(find_row(*text, "Flags")->components, std::string("0"));

    std::unique_ptr<Operator> anim(create_operator(-4));
    const ChannelAnimParams& a = params<ChannelAnimParams>(anim->block);
    EXPECT_EQ(a.amplitude, 1.0f);
    EXPECT_EQ(a.repeat, 1.0f);
    EXPECT_EQ(a.position, 0.0f);
}

TEST_F(OperatorModel, ChannelOperatorLayoutsAreAsDocumented) {
    const uint8_t channel_anim[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0xFF};
    const uint8_t time[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0xFF};
    std::unique_ptr<Operator> a(create_operator(-4)), t(create_operator(-5)), c(create_operator(-3));
    EXPECT_EQ(std::memcmp(a->block.layout, channel_anim, sizeof channel_anim), 0);
    EXPECT_EQ(std::memcmp(t->block.layout, time, sizeof time), 0);
    // The comment operator (-3) has an 8-byte runtime area that starts with LC_SKIP8.
    EXPECT_EQ(c->type.runtime_size, 8);
    EXPECT_EQ(c->block.layout[0], LC_SKIP8);
}

TEST_F(OperatorModel, SyncCopiesEditsAndFlagsChangesOnly) {
    std::unique_ptr<Operator> op(create_operator(771));  // mesh Transform: floats and a byte
    // Clearing the flags first lets each sync show whether it flagged the block; a sync with
    // nothing edited leaves them at 0.
    op->block.flags = 0;
    sync_parameters(*op);
    EXPECT_EQ(op->block.flags, 0u);
    set_edit_float(*op, "Translate", 1, 0.3f);
    sync_parameters(*op);
    EXPECT_EQ(op->block.flags, BLOCK_CHANGED);
    float y;
    std::memcpy(&y, op->block.data + find_row(*op, "Translate")->block_offset + 4, 4);
    // The second component lies four bytes past the row's start and arrives quantised: 0.3 becomes
    // 307/1024.
    EXPECT_EQ(y, 307.0f / 1024);
    op->block.flags = 0;
    set_edit_byte(*op, "Weight", 0, 1);
    sync_parameters(*op);
    EXPECT_EQ(op->block.flags, BLOCK_CHANGED);
    // Weight's byte sits at offset 36 of Transform's runtime block.
    EXPECT_EQ(op->block.data[36], 1);
}

TEST_F(OperatorModel, SyncSkipsPaddingAndPointerSlots) {
    std::unique_ptr<Operator> pass(create_operator(1282));
    MatPassParams& p = params<MatPassParams>(pass->block);
    // Written straight into the runtime block; sync must neither overwrite this slot nor count it
    // as a change.
    p.vs_handle[0] = 0x5A;  // owned by the runtime side
    pass->block.flags = 0;
    sync_parameters(*pass);
    EXPECT_EQ(p.vs_handle[0], 0x5A);
    EXPECT_EQ(pass->block.flags, 0u);
    // The defaults around the handle are still in place after the sync.
    EXPECT_EQ(p.zmode, 0x84);
    EXPECT_EQ(p.srmask, 255);
    EXPECT_EQ(p.tex_scale0[1], 1.0f);
}

TEST_F(OperatorModel, DisplayNamesAndColours) {
    OperatorPage& p = page();
    Operator* blur = put(p, 521, 0, 0);
    Operator* glow = put(p, 515, 0, 1, 4, "glow1");
    Operator* root = put(p, 521, 0, 2, 4, ":root");
    Operator* dotted = put(p, 521, 0, 3, 4, ".x");
    // An unnamed operator shows its type label, and a plain name gains a leading dot. Names
    // already starting with ':' or '.' show unchanged.
    EXPECT_STREQ(display_name(*blur), "Blur");
    EXPECT_STREQ(display_name(*glow), ".glow1");
    EXPECT_STREQ(display_name(*root), ":root");
    EXPECT_STREQ(display_name(*dotted), ".x");

    OperatorDisplay d;
    blur->state = STATE_VALID;
    blur->describe(d);
    // A valid Blur gets its category colour, no flags and no extra data; the named Glow, left in
    // its initial state, reports flags 1.
    EXPECT_EQ(d.colour, 0xFFC8FAFAu);
    EXPECT_EQ(d.flags, 0u);
    EXPECT_EQ(d.extra, nullptr);
    glow->describe(d);
    EXPECT_EQ(d.flags, 1u);

    // A comment operator reports grey and carries extra data.
    Operator* comment = put(p, -3, 10, 10);
    comment->describe(d);
    EXPECT_EQ(d.colour, 0xFFC8C8C8u);
    EXPECT_NE(d.extra, nullptr);

    const uint32_t colours[] = {0xFFC8C8C8, 0xFFFAFAC8, 0xFFC8FAFA, 0xFFFAC8FA, 0xFFC8FAE1, 0xFFC8FAC8, 0xFFFAE1C8, 0xFFC8C8C8};
    // There is one colour per category from 0 to 7, and categories 0 and 7 share grey.
    for (uint32_t c = 0; c < 8; ++c) EXPECT_EQ(category_colour(c), colours[c]) << c;
}

TEST_F(OperatorModel, NamesLookUpOnPagesAndGlobally) {
    OperatorPage& p1 = page(0);
    OperatorPage& p2 = page(1);
    Operator* a1 = put(p1, 513, 0, 0, 4, "a");
    Operator* a2 = put(p1, 513, 0, 5, 4, ".a");
    put(p1, -1, 0, 9, 4, "a");  // a Load is never a target
    Operator* r1 = put(p1, 513, 8, 0, 4, ":root");
    Operator* r2 = put(p2, 513, 8, 0, 4, ":root");
    Operator* b = put(p2, 513, 0, 0, 4, "b");
    int count = 0;
    // Both "a" and ".a" match "a", so the later one is returned and count is 2. The Load named "a"
    // is ignored.
    EXPECT_EQ(find_on_page(&p1, "a", &count), a2);
    EXPECT_EQ(count, 2);
    // With two matches for "a" on p1, the lookup yields nothing. A leading dot is accepted for a
    // name stored without one, but "b" is not found from p1.
    EXPECT_EQ(find_operator("a", &p1), nullptr);
    EXPECT_EQ(find_operator(".b", &p2), b);
    EXPECT_EQ(find_operator("b", &p1), nullptr);
    // A ':' name is searched across pages, and the last page holding it wins.
    EXPECT_EQ(find_operator(":root", &p1), r2);  // the last page with a match
    EXPECT_EQ(find_operator("", &p1), nullptr);
    (void)a1;
    (void)r1;
}

TEST_F(OperatorModel, DocumentHoldsAtMost128Pages) {
    // The fixture starts with no pages, so exactly kMaxPages adds succeed and the next returns
    // nullptr.
    for (int i = 0; i < kMaxPages; ++i) ASSERT_NE(add_page(), nullptr);
    EXPECT_EQ(add_page(), nullptr);
    EXPECT_EQ(document().pages.size(), 128u);
}

TEST_F(OperatorModel, RecompileAllCompilesTextRows) {
    OperatorPage& p = page();
    Operator* text = put(p, 524, 0, 0);
    const ParamDescriptor* row = nullptr;
    for (const ParamDescriptor* r = text->descriptors; r->type != PT_END; ++r)
        if (r->type == PT_TEXT && std::strcmp(r->label, "Text") == 0) row = r;
    ASSERT_NE(row, nullptr);
    // Nothing is compiled until a recompile runs.
    EXPECT_EQ(row_compiled(*text, *row), nullptr);
    row_text(*text, *row)->lines = {"ab", "", "c"};
    text->block.flags = 0;
    recompile_all();
    // Lines are joined with '\n', keeping the empty one, and the recompile flags the block as
    // changed.
    EXPECT_STREQ(static_cast<const char*>(row_compiled(*text, *row)), "ab\n\nc");
    EXPECT_EQ(text->block.flags, BLOCK_CHANGED);
}

// Operators live in slots of their own: each on a cache line, no two live ones sharing
// bytes, also across slabs and when given-back slots are taken again.
TEST_F(OperatorModel, LiveOperatorsNeverShareTheirSlots) {
    std::vector<std::unique_ptr<Operator>> ops;
    auto check = [&ops] {
        std::vector<uintptr_t> starts;
        for (const auto& op : ops) {
            const auto at = reinterpret_cast<uintptr_t>(op.get());
            // Each operator must start on a 64-byte boundary, and no two live ones may start
            // closer than sizeof(Operator).
            EXPECT_EQ(at % 64, 0u);
            starts.push_back(at);
        }
        std::sort(starts.begin(), starts.end());
        for (size_t i = 1; i < starts.size(); ++i) ASSERT_GE(starts[i] - starts[i - 1], sizeof(Operator)) << i;
    };
    // 7000 operators span more than two slabs.
    for (int i = 0; i < 7000; ++i) ops.emplace_back(create_operator(513));  // more than two slabs
    check();
    // Freeing every other operator and then creating 5000 more makes given-back slots get taken
    // again.
    for (size_t i = 0; i < ops.size(); i += 2) ops[i].reset();
    std::erase(ops, nullptr);
    for (int i = 0; i < 5000; ++i) ops.emplace_back(create_operator(521));
    check();
    // Writing each operator checks that every slot is still writable after reuse.
    for (const auto& op : ops) op->x = 7;  // every slot still writable
}
