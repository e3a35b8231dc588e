/*
 * Round-trips the project document through its node-tree file form and checks the limits applied
 * on load. The ProjectFile fixture saves the current document to bytes, loads bytes back
 * (replacing or merging) with a LoadReport of what was dropped, and finds an operator's node by
 * page and index. Many tests save, edit the node tree directly through write cursors, write it out
 * and load the result to mimic crafted files. Further cases cover the clipboard's copy and paste,
 * reading that refuses non-regular or oversize files, and the split between project_read and
 * project_apply.
 */
#include <climits>
#include <cstdio>
#include <cstring>
#include <random>

#include <sys/stat.h>
#include <unistd.h>

#include "../support/disk_full.h"
#include "doc_fixture.h"
#include "document/flt16.h"
#include "document/linking.h"
#include "document/project_file.h"
#include "document/text_doc.h"
#include "../support/disk_full.h"
#include "operators/texture/texture_operators.h"

namespace {

class ProjectFile : public DocFixture {
protected:
    // A failed save counts as a test failure; the bytes are returned anyway.
    std::vector<uint8_t> save() {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(project_save_bytes(bytes));
        return bytes;
    }
    // merge false replaces the document and true adds the file's pages to it; the outcome lands in
    // report.
    bool load(const std::vector<uint8_t>& bytes, bool merge = false) {
        return project_load_bytes(bytes.data(), bytes.size(), merge, report);
    }
    LoadReport report;  // of the last load()
    // The caller owns tree, so the returned node stays valid while that tree lives. The operator
    // is found by its page's value and then by its own index k.
    const TreeNode* op_node(const std::vector<uint8_t>& bytes, NodeTree& tree, int page, int k) {
        EXPECT_TRUE(tree_load_bytes(tree, bytes.data(), bytes.size()));
        const TreeNode* pages = node_find_child(tree.root.get(), "Operator Pages", 0);
        return node_find_child(node_find_child(pages, "OpPage", page), "Op", k);
    }
};

// Gives every stored parameter component of op a random value (floats as valid codes).
void randomise(Operator& op, std::mt19937& rng) {
    // Only row types up to PT_HIDDEN hold stored values; later row types are skipped.
    for (const ParamDescriptor* r = op.descriptors; r->type != PT_END; ++r) {
        if (r->type > PT_HIDDEN) continue;
        for (int i = 0; i < r->count; ++i) {
            uint8_t* slot = op.values + r->edit_offset + i * r->edit_stride;
            uint32_t v = rng();
            // Clearing bit 0x4000 keeps floats to codes that map back exactly, as the flt16
            // round-trip test checks.
            if (r->type == PT_FLOAT) v &= 0xBFFF;
            // Copies the first edit_stride bytes of the random word into the component's slot.
            std::memcpy(slot, &v, r->edit_stride);
        }
    }
    // Pushes the new edit values into the runtime block, so both areas agree before saving.
    sync_parameters(op);
}

// Every offset an animation may target: the start of a float, byte, 16- or 32-bit value.
std::vector<int> valid_targets(const Operator& op) {
    std::vector<int> targets;
    // Scans every byte offset of the runtime area; an operator without runtime data has no
    // targets.
    for (int t = 0; op.block.data && t < op.type.runtime_size; ++t)
        if (animation_target_valid(op.block, t)) targets.push_back(t);
    return targets;
}

// The words are the two counts, then each key's time followed by its P values, with floats kept as
// their bit patterns.
SplineWords sample_spline() {
    auto word = [](float f) { uint32_t w; std::memcpy(&w, &f, 4); return w; };
    // P = 2, K = 2: (0: 1, 2), (1.5: -3, 0.25)
    return {2, 2, word(0), word(1), word(2), word(1.5f), word(-3), word(0.25f)};
}

}  // namespace

TEST_F(ProjectFile, EveryTypeRoundTripsWithTextsSplinesAndAnimations) {
    // A fixed seed keeps the saved bytes the same from run to run.
    std::mt19937 rng(1234);
    OperatorPage& p = page(0);
    p.set_name("first");
    page(1).set_name("second");
    int k = 0;
    for (const OperatorType& t : operator_types()) {
        // Operators fill a grid ten wide with widths from 3 to 6. Every third one, starting with
        // the first, gets a name such as "op0".
        Operator* op = put(p, t.id, (k % 10) * 6, k / 10 * 2, 3 + k % 4, k % 3 ? "" : ("op" + std::to_string(k)).c_str());
        randomise(*op, rng);
        for (const auto& doc : op->texts) doc->lines = {"line one", "", "x = 1;"};
        for (const auto& s : op->splines) *s = sample_spline();
        if (const std::vector<int> targets = valid_targets(*op); !targets.empty()) {
            // Animates the first and last valid targets. With a single target both land on the
            // same offset, and one animation is expected back.
            add_animation(*op, targets.front());
            add_animation(*op, targets.back());
            op->block.anims[0].channel = 17;
            op->block.anims[0].amplitude_code = 0x8200;  // -0.5
        }
        ++k;
    }
    // An operator on the second page keeps more than one page in the file.
    put(page(1), 521, 4, 4, 4, "other");
    const std::vector<uint8_t> first = save();

    std::vector<std::vector<uint8_t>> edit_areas;
    // The edit areas are copied before reset, which destroys the operators.
    for (const auto& op : p.operators) edit_areas.push_back(op->edit_area);

    document().reset();
    ASSERT_TRUE(load(first));
    ASSERT_EQ(document().pages.size(), 2u);
    EXPECT_STREQ(document().pages[0]->name, "first");
    EXPECT_STREQ(document().pages[1]->name, "second");
    const OperatorPage& back = *document().pages[0];
    ASSERT_EQ(back.operators.size(), operator_types().size());
    for (size_t i = 0; i < back.operators.size(); ++i) {
        const Operator& op = *back.operators[i];
        SCOPED_TRACE(display_name(op));
        EXPECT_EQ(op.block.type_code & 0xFFFF, operator_types()[i].type_code & 0xFFFF);
        // Padding bytes are not stored and come back as zero.
        std::vector<uint8_t> expected = edit_areas[i];
        // Pad bytes come back as zero, and text slots are taken from the loaded operator;
        // everything else must equal the copy made before saving.
        for (const ParamDescriptor* r = op.descriptors; r->type != PT_END; ++r) {
            if (r->type == PT_PAD)
                for (int c = 0; c < r->count; ++c) expected[r->edit_offset + c] = 0;
            if (r->type == PT_TEXT) std::memcpy(expected.data() + r->edit_offset, op.values + r->edit_offset, 8);
        }
        EXPECT_EQ(op.edit_area, expected);
        for (const auto& doc : op.texts) EXPECT_EQ(doc->lines, (std::vector<std::string>{"line one", "", "x = 1;"}));
        for (const auto& s : op.splines) EXPECT_EQ(*s, sample_spline());
        if (const std::vector<int> targets = valid_targets(op); !targets.empty()) {
            // Two animations come back unless there was a single target. The first keeps channel
            // 17, and its amplitude code 0x8200 reads as -0.5.
            ASSERT_EQ(op.block.anim_count, targets.size() > 1 ? 2 : 1);
            EXPECT_EQ(op.block.anims[0].channel, 17);
            EXPECT_EQ(op.block.anims[0].amplitude, -0.5f);
            EXPECT_EQ(op.block.anims[0].target, targets.front());
            EXPECT_EQ(op.block.anims[op.block.anim_count - 1].target, targets.back());
        } else {
            EXPECT_EQ(op.block.anim_count, 0);
        }
    }
    // Saving what was loaded must reproduce the first file byte for byte.
    EXPECT_EQ(save(), first);
}

TEST_F(ProjectFile, OperatorNodesHoldTheDocumentedNames) {
    Operator* camera = put(page(), 7, 3, -2, 6, "cam");
    set_edit_float(*camera, "Position", 1, 0.3f);
    add_animation(*camera, 4);
    camera->block.anims[0].channel = 3;
    const auto bytes = save();
    NodeTree tree;
    const TreeNode* op = op_node(bytes, tree, 0, 0);
    ASSERT_NE(op, nullptr);
    // A read cursor; const_cast is needed only because TreeCursor holds a non-const node.
    TreeCursor c{const_cast<TreeNode*>(op), false};
    std::string name, target;
    int32_t id = 0, x = 0, y = 0, w = 0;
    float py = 0;
    uint8_t mode = 0, chan = 0;
    // Fields are children of the Op node: _name, _id, _x, _y and _w, plus one child per parameter
    // component named Row.component.
    transfer_string(c, "_name", name, 32, "");
    transfer_s32(c, "_id", &id, 0);
    transfer_s32(c, "_x", &x, 0);
    transfer_s32(c, "_y", &y, 0);
    transfer_s32(c, "_w", &w, 0);
    transfer_float(c, "Position.y", &py, 0);
    transfer_u8(c, "Mode.0", &mode, 0);
    transfer_string(cursor_child(c, "_Anim", 0), "Target", target, 100, "");
    transfer_u8(cursor_child(c, "_Anim", 0), "Chan", &chan, 0);
    EXPECT_EQ(name, "cam");
    // _id holds the full type code 0x10007, not the id 7 given to put().
    EXPECT_EQ(id, 0x10007);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, -2);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(py, 307.0f / 1024);
    EXPECT_EQ(mode, 1);
    // The animation at runtime offset 4 is stored with its target as text, "Position.y", next to
    // its channel.
    EXPECT_EQ(target, "Position.y");
    EXPECT_EQ(chan, 3);
    EXPECT_EQ(node_find_child(op, "_Anim", 1), nullptr);
    // There is only one _Anim child, and pad rows get no node.
    EXPECT_EQ(node_find_child(op, "pad.0", 0), nullptr);
}

TEST_F(ProjectFile, TextRowsAreNumberedLines) {
    Operator* comment = put(page(), -3, 0, 0);
    comment->texts[0]->lines = {"a", "b"};
    const auto bytes = save();
    NodeTree tree;
    const TreeNode* text = node_find_child(op_node(bytes, tree, 0, 0), "Comment", 0);
    ASSERT_NE(text, nullptr);
    ASSERT_EQ(text->children.size(), 2u);
    // Each line is a child named "line" with a value counting from 1, holding the line's bytes
    // without a terminator.
    EXPECT_EQ(node_find_child(text, "line", 1)->data, (std::vector<uint8_t>{'a'}));
    EXPECT_EQ(node_find_child(text, "line", 2)->data, (std::vector<uint8_t>{'b'}));
}

TEST_F(ProjectFile, LoadedTextsAreCompiledAndCutTo999Characters) {
    Operator* text = put(page(), 524, 0, 0);
    // A 1200-character line that must come back cut to 999 characters.
    text->texts[1]->lines = {std::string(1200, 'q'), "end"};
    const auto bytes = save();
    ASSERT_TRUE(load(bytes));
    Operator& back = *document().pages[0]->operators[0];
    EXPECT_EQ(back.texts[1]->lines[0].size(), 999u);
    const TextParams& p = params<TextParams>(back.block);
    const char* compiled = static_cast<const char*>(slot_pointer(p.text));
    ASSERT_NE(compiled, nullptr);
    // The length is 999 characters of the first line, plus '\n' and "end": 1003.
    EXPECT_EQ(std::strlen(compiled), 999u + 4);
    // An empty text row compiles to an empty string, not to a null pointer.
    EXPECT_STREQ(static_cast<const char*>(slot_pointer(p.font_name)), "");
}

TEST_F(ProjectFile, CopyAndPasteTheSelection) {
    OperatorPage& p = page();
    Operator* a = put(p, 513, 5, 3);
    Operator* b = put(p, 521, 9, 4);
    put(p, 513, 1, 1);
    a->selected = b->selected = true;
    // Only the two selected operators are copied; the third stays out of the clipboard.
    p.copy_selection();
    const TreeNode* clip = document().clipboard.root.get();
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->name, "buffer");
    int32_t x0 = -1, x1 = -1;
    transfer_s32({node_find_child(clip, "Op", 0), false}, "_x", &x0, -1);
    transfer_s32({node_find_child(clip, "Op", 1), false}, "_x", &x1, -1);
    // Positions are stored relative to the selection's smallest x, so 5 and 9 become 0 and 4.
    EXPECT_EQ(x0, 0);
    EXPECT_EQ(x1, 4);
    EXPECT_EQ(node_find_child(clip, "Op", 2), nullptr);

    OperatorPage& q = page(1);
    q.cursor_x = 20;
    q.cursor_y = 7;
    // Paste adds the stored offsets to the page cursor. That gives x 20 and 24, and y 7 and 8,
    // because y 3 and 4 were stored as 0 and 1.
    q.paste();
    ASSERT_EQ(q.operators.size(), 2u);
    EXPECT_EQ(q.operators[0]->x, 20);
    EXPECT_EQ(q.operators[1]->x, 24);
    EXPECT_EQ(q.operators[0]->y, 7);
    EXPECT_EQ(q.operators[1]->y, 8);
    EXPECT_TRUE(q.operators[0]->selected && q.operators[1]->selected);
    // Pasted operators are selected and relinked on their new page.
    EXPECT_EQ(q.operators[1]->state, STATE_INVALID);  // relinked: the Blur has no input
}

// Coordinates from a crafted file reach the clipboard's shifts: they wrap, never overflow,
// and the copied operators keep their places.
TEST_F(ProjectFile, CopyAndPasteOfExtremeCoordinatesWrap) {
    OperatorPage& p = page();
    Operator* low = put(p, 513, INT32_MIN, INT32_MIN);
    Operator* high = put(p, 513, INT32_MAX, INT32_MAX);
    low->selected = high->selected = true;
    p.copy_selection();
    EXPECT_EQ(low->x, INT32_MIN);
    EXPECT_EQ(high->y, INT32_MAX);
    int32_t x1 = 0;
    transfer_s32({node_find_child(document().clipboard.root.get(), "Op", 1), false}, "_x", &x1, 0);
    // The offset INT32_MAX - INT32_MIN wraps in 32 bits to -1, and the originals keep their
    // coordinates.
    EXPECT_EQ(x1, -1);  // INT32_MAX - INT32_MIN, wrapped

    OperatorPage& q = page(1);
    q.cursor_x = q.cursor_y = 2;
    q.paste();
    ASSERT_EQ(q.operators.size(), 2u);
    EXPECT_EQ(q.operators[0]->x, 2);
    // Pasting at cursor 2 gives 2 + 0 = 2 and 2 + (-1) = 1.
    EXPECT_EQ(q.operators[1]->x, 1);
}

TEST_F(ProjectFile, PagesStopAtTheFirstMissingIndex) {
    NodeTree tree;
    tree_create(tree, "Corvane Project", 0);
    TreeNode* pages = tree.root->append_child("Operator Pages", 0);
    // Page 2 is absent, so page 3 is never reached.
    for (int32_t i : {0, 1, 3}) pages->append_child("OpPage", i);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(node_write(*tree.root, bytes));
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(document().pages.size(), 2u);
    // A page without a stored name loads as "unnamed".
    EXPECT_STREQ(document().pages[0]->name, "unnamed");
}

TEST_F(ProjectFile, MergeAddsPagesUpTo128) {
    for (int i = 0; i < 10; ++i) put(page(i), 513, 0, 0);
    const auto ten = save();
    document().reset();
    // 125 existing pages leave room for 3 of the 10 merged pages; the other 7 are dropped and
    // reported.
    for (int i = 0; i < 125; ++i) add_page();
    ASSERT_TRUE(load(ten, true));
    EXPECT_EQ(document().pages.size(), 128u);
    // The last merged page lands at index 127 with its one operator.
    EXPECT_EQ(document().pages[127]->operators.size(), 1u);
    EXPECT_EQ(report.dropped_pages, 7u);
    EXPECT_EQ(report.warnings(), std::vector<std::string>{"7 page(s) beyond the 128 a project holds were dropped"});
    // A replacing load starts from an empty document, so all 10 pages fit and the report has no
    // warnings.
    ASSERT_TRUE(load(ten));
    EXPECT_TRUE(report.warnings().empty());
}

TEST_F(ProjectFile, UnknownTypesAreSkipped) {
    put(page(), 513, 0, 0);
    put(page(), 521, 0, 1);
    auto bytes = save();
    NodeTree tree;
    TreeNode* op = const_cast<TreeNode*>(op_node(bytes, tree, 0, 0));
    int32_t unknown = 9;
    // Overwrites the first operator's _id with 9, which no type has.
    transfer_s32({op, true}, "_id", &unknown, 0);
    bytes.clear();
    ASSERT_TRUE(node_write(*tree.root, bytes));
    ASSERT_TRUE(load(bytes));
    ASSERT_EQ(document().pages[0]->operators.size(), 1u);
    // The remaining operator is the Blur, identified by its full type code.
    EXPECT_EQ(document().pages[0]->operators[0]->block.type_code, 0x20209u);
    EXPECT_EQ(report.unknown_types, 1u);
    EXPECT_EQ(report.warnings(), std::vector<std::string>{"1 operator(s) of unknown type were dropped"});
}

TEST_F(ProjectFile, AFailedLoadLeavesAnEmptyDocumentAndAFailedMergeChangesNothing) {
    put(page(), 513, 0, 0);
    const auto bytes = save();
    // A merge from a missing file fails and leaves the existing page in place.
    EXPECT_FALSE(project_load("/nonexistent/merge.opg", true, report));
    EXPECT_EQ(document().pages.size(), 1u);
    for (size_t n : {size_t{0}, size_t{5}, bytes.size() / 2, bytes.size() - 1}) {
        // Each round first adds an operator, so the test can see the failed load clear it.
        put(page(), 513, 0, 0);
        // The prefixes tried are empty, five bytes, half the file, and all but the last byte.
        EXPECT_FALSE(load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + std::ptrdiff_t(n)))) << n;
        EXPECT_TRUE(document().pages.empty()) << n;
    }
}

TEST_F(ProjectFile, SplineCountsBeyondTheStoredNodesLeaveTheSplineEmpty) {
    Operator* spline = put(page(), 11, 0, 0);
    *spline->splines[0] = sample_spline();
    auto bytes = save();
    struct Case { int32_t keys, params; bool kept; };
    // The counts are rewritten in the file. Counts that ask for more words than the stored nodes
    // hold, or a negative count, leave the spline empty.
    for (const Case c : {Case{2, 2, true}, Case{0x40000000, 2, false}, Case{2, 0x7FFFFFFF, false}, Case{-1, 2, false}}) {
        NodeTree tree;
        TreeNode* node = node_find_child(const_cast<TreeNode*>(op_node(bytes, tree, 0, 0)), "Spline", 0);
        ASSERT_NE(node, nullptr);
        int32_t keys = c.keys, params = c.params;
        transfer_s32({node, true}, "Num keys", &keys, 0);
        transfer_s32({node, true}, "Num params", &params, 0);
        std::vector<uint8_t> changed;
        ASSERT_TRUE(node_write(*tree.root, changed));
        ASSERT_TRUE(load(changed));
        const SplineWords& words = *document().pages[0]->operators[0]->splines[0];
        EXPECT_EQ(words.empty(), !c.kept) << c.keys << " " << c.params;
        // Saving what loaded and loading it again gives the same document.
        const auto once = save();
        ASSERT_TRUE(load(once));
        EXPECT_EQ(save(), once) << c.keys << " " << c.params;
    }
}

TEST_F(ProjectFile, AnimationTargetsFromFiles) {
    Operator* camera = put(page(), 7, 0, 0);
    add_animation(*camera, 0);
    add_animation(*camera, 4);
    // Two animations at offsets 0 and 4; the second one's target text is rewritten for each case.
    auto bytes = save();
    // An offset of -1: the target is not the start of a value in the area, so it is dropped.
    struct Case { const char* text; int offset; };
    // "+hex" names a byte offset, so "+0010" is offset 16, and "Rotation.z" resolves to 20.
    const Case cases[] = {{"+0010", 16}, {"Position.q", 0}, {"Rotation.z", 20}, {"junk", 0},
                          {"+FFFF", -1}, {"+0002", -1}, {"+001E", -1}};
    for (const Case& c : cases) {
        NodeTree tree;
        TreeNode* anim = node_find_child(const_cast<TreeNode*>(op_node(bytes, tree, 0, 0)), "_Anim", 1);
        std::string text = c.text;
        transfer_string({anim, true}, "Target", text, 100, "");
        std::vector<uint8_t> changed;
        ASSERT_TRUE(node_write(*tree.root, changed));
        ASSERT_TRUE(load(changed));
        const ParameterBlock& b = document().pages[0]->operators[0]->block;
        // A dropped target leaves just the first animation, still at offset 0.
        if (c.offset < 0) {
            ASSERT_EQ(b.anim_count, 1) << c.text;
            EXPECT_EQ(b.anims[0].target, 0);
            continue;
        }
        ASSERT_EQ(b.anim_count, 2) << c.text;
        // The order of the two animations after load is not assumed, so either may hold the
        // expected offset.
        bool found = false;
        for (int i = 0; i < 2; ++i) found |= b.anims[i].target == c.offset;
        EXPECT_TRUE(found) << c.text;
    }
}

TEST_F(ProjectFile, SaveAndLoadThroughFiles) {
    put(page(), 513, 2, 2, 4, "flat");
    const ScratchDir folder;
    const std::string path = folder.file("work.opg");
    std::string error;
    ASSERT_TRUE(project_save(path, error)) << error;
    document().reset();
    EXPECT_TRUE(project_load(path, false, report)) << report.error;
    ASSERT_EQ(document().pages.size(), 1u);
    EXPECT_STREQ(document().pages[0]->operators[0]->name, "flat");
    // Saving into a directory that does not exist fails and reports an error.
    EXPECT_FALSE(project_save("/nonexistent/dir/work.opg", error));
}

// A FIFO would block the load forever and /dev/zero would allocate until the process
// dies; neither is read, nor a file larger than the limit (a sparse one here).
TEST_F(ProjectFile, OnlyRegularFilesUpToTheLimitAreRead) {
    ScratchDir dir;
    const std::string fifo = dir.file("pipe.opg"), huge = dir.file("huge.opg");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Writes an empty file, then extends it with truncate to one byte past kMaxTreeFileBytes. The
    // size check sees it without that many bytes being written.
    ASSERT_EQ(truncate((write_plain_file(huge, ""), huge).c_str(), off_t(kMaxTreeFileBytes) + 1), 0);
    struct Case { std::string path, message; };
    const Case cases[] = {
        {fifo, "project file '" + fifo + "' is not a regular file"},
        {"/dev/zero", "project file '/dev/zero' is not a regular file"},
        {dir.path, "project file '" + dir.path + "' is not a regular file"},
        {huge, "project file '" + huge + "' is larger than 67108864 bytes"},
        {dir.file("missing.opg"), "cannot open project file '" + dir.file("missing.opg") + "': No such file"},
    };
    for (const Case& c : cases) {
        put(page(), 513, 0, 0);
        EXPECT_FALSE(project_load(c.path, false, report)) << c.path;
        // Messages are checked as prefixes, since the missing-file message may continue after "No
        // such file".
        EXPECT_EQ(report.error.rfind(c.message, 0), 0u) << report.error;
        // Each failed replacing load still leaves the document empty.
        EXPECT_TRUE(document().pages.empty());
    }
}

// Reading refuses, with the reason, any file that holds no project, before the document
// is touched; applying what it read merges or replaces and reports what was dropped.
TEST_F(ProjectFile, ReadRefusesWhatIsNoProjectAndApplyMergesOrReplaces) {
    ScratchDir dir;
    put(page(), 513, 2, 2, 4, "flat");
    const std::string project = dir.file("p.opg");
    std::string error;
    ASSERT_TRUE(project_save(project, error)) << error;
    NodeTree other;
    // A tree whose root is "buffer" and one whose root is "Corvane Project" but holds no pages are
    // both refused below.
    tree_create(other, "buffer", 0);  // the page editor's clipboard: a tree, but no project
    ASSERT_TRUE(tree_save(other, dir.file("clip.opg"), error)) << error;
    tree_create(other, "Corvane Project", 0);
    ASSERT_TRUE(tree_save(other, dir.file("bare.opg"), error)) << error;
    write_plain_file(dir.file("text.opg"), "not a project");
    struct Case { std::string file, message; };
    const Case cases[] = {
        {"missing.opg", "cannot open project file '" + dir.file("missing.opg") + "'"},
        {"text.opg", "'" + dir.file("text.opg") + "' is not a project file (malformed node tree)"},
        {"clip.opg", "'" + dir.file("clip.opg") + "' is not a project file (no \"Corvane Project\""},
        {"bare.opg", "'" + dir.file("bare.opg") + "' is not a project file (no \"Corvane Project\""},
    };
    for (const Case& c : cases) {
        NodeTree tree;
        std::string error;
        // project_read fills only tree; on failure tree has no root and the document is untouched.
        EXPECT_FALSE(project_read(dir.file(c.file), tree, error)) << c.file;
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
        EXPECT_FALSE(tree.root) << c.file;
    }

    NodeTree tree;
    ASSERT_TRUE(project_read(project, tree, error)) << error;
    // Merging the read tree adds its page next to the existing one without warnings; applying it
    // again as a replacement leaves just the file's page.
    EXPECT_TRUE(project_apply(tree, true).warnings().empty());
    ASSERT_EQ(document().pages.size(), 2u);
    project_apply(tree, false);
    ASSERT_EQ(document().pages.size(), 1u);
    EXPECT_STREQ(document().pages[0]->operators[0]->name, "flat");
}

TEST_F(ProjectFile, APageHoldsAtMostOneOperatorPerCell) {
    NodeTree tree;
    tree_create(tree, "Corvane Project", 0);
    TreeNode* page_node = tree.root->append_child("Operator Pages", 0)->append_child("OpPage", 0);
    for (int32_t k = 0; k < 6500; ++k) {
        // x alternates between 0 and 1, and y is 0 for all 6500 operators.
        int32_t id = 513, x = k % 2, y = 0;  // all crowded into one row
        const TreeCursor op = cursor_child({page_node, true}, "Op", k);
        transfer_s32(op, "_id", &id, 0);
        transfer_s32(op, "_x", &x, 0);
        transfer_s32(op, "_y", &y, 0);
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(node_write(*tree.root, bytes));
    ASSERT_TRUE(load(bytes));
    // Loading keeps kMaxOperatorsPerPage operators (6400) and reports the other 100 as dropped.
    EXPECT_EQ(document().pages[0]->operators.size(), kMaxOperatorsPerPage);
    EXPECT_EQ(report.dropped_operators, 100u);
    EXPECT_EQ(report.warnings(), std::vector<std::string>{"100 operator(s) beyond the 6400 a page holds were dropped"});
}
