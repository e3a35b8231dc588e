// The undo history: steps as changed runs of the project file's bytes, the byte budget,
// restoring a document in place, and the property that matters: after any sequence of
// edits of a real project, undoing everything gives back the file's bytes exactly and
// redoing everything gives the final state's.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "doc_fixture.h"
#include "document/linking.h"
#include "document/project_file.h"
#include "document/text_doc.h"
#include "document/undo_history.h"
#include "script/convert.h"
#include "platform/file/read_file.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }
std::string text_of(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Walks ten states that change the start, the end and the middle, grow, shrink, go to and from
// empty, and repeat once ("new" twice); 8 of the 9 transitions change the bytes, so 8 steps are
// recorded.
TEST(UndoHistory, UndoAndRedoWalkEveryKindOfChange) {
    // Changes at the start, the end, the middle, growing, shrinking, to and from empty.
    const std::vector<std::string> states = {"abcdef", "Xbcdef", "Xbcdefgh", "Xbc-def", "X", "", "new", "new",
                                             "nnew", "abcdef"};
    UndoHistory h;
    h.reset(bytes_of(states[0]));
    size_t recorded = 0;
    for (size_t i = 1; i < states.size(); ++i) {
        // Compared before recording, because record returns whether the new bytes differ from the
        // current ones, and an unchanged state must add no step.
        const bool changed = states[i] != text_of(h.current());
        EXPECT_EQ(h.record(bytes_of(states[i]), "step " + std::to_string(i)), changed) << states[i];
        recorded += changed;
        EXPECT_EQ(text_of(h.current()), states[i]);
    }
    ASSERT_EQ(h.undo_count(), recorded);
    std::vector<std::string> seen = {text_of(h.current())};
    std::string label;
    while (h.undo(&label)) seen.push_back(text_of(h.current()));
    EXPECT_EQ(label, "step 1");
    // Undoing visits each state once, newest first, so the expected list is the states with
    // adjacent repeats merged and then reversed: 10 states become 9, one more than the 8 steps,
    // because the starting state is included.
    std::vector<std::string> distinct = states;
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::reverse(distinct.begin(), distinct.end());
    EXPECT_EQ(seen, distinct);
    EXPECT_EQ(h.redo_count(), recorded);
    // Redoing to the end leaves the label of the last step redone, "step 9".
    while (h.redo(&label)) {}
    EXPECT_EQ(text_of(h.current()), states.back());
    EXPECT_EQ(label, "step " + std::to_string(states.size() - 1));
}

// After two undos the document is back at "a"; recording "aX" from there must drop both redoable
// steps, and a single undo must return to "a", the state the new step was recorded from.
TEST(UndoHistory, ANewChangeAfterUndoDropsWhatCouldBeRedone) {
    UndoHistory h;
    h.reset(bytes_of("a"));
    h.record(bytes_of("ab"), "");
    h.record(bytes_of("abc"), "");
    ASSERT_TRUE(h.undo());
    ASSERT_TRUE(h.undo());
    h.record(bytes_of("aX"), "");
    EXPECT_EQ(h.redo_count(), 0u);
    EXPECT_FALSE(h.redo());
    ASSERT_TRUE(h.undo());
    EXPECT_EQ(text_of(h.current()), "a");
}

// Each state is the 1000-byte base with one letter changed and the counter appended, so every
// record changes bytes. With a 20000-byte budget the total kept never exceeds it, and some of the
// 100 steps are dropped.
TEST(UndoHistory, TheOldestStepsGoOnceTheBudgetIsFull) {
    const std::string big(1000, 'x');
    UndoHistory h(20000);
    h.reset(bytes_of(big));
    std::vector<std::string> states = {big};
    for (int i = 0; i < 100; ++i) {
        std::string next = big;
        // Position i*7 % 1000 stays inside the 1000 bytes. Because the counter is appended, the
        // end of the state changes at every step as well.
        next[size_t(i * 7 % 1000)] = char('A' + i % 26);
        next += std::to_string(i);
        h.record(bytes_of(next), "");
        states.push_back(next);
        EXPECT_LE(h.step_bytes(), 20000u);
    }
    const size_t kept = h.undo_count();
    EXPECT_GT(kept, 10u);
    EXPECT_LT(kept, 100u);
    while (h.undo()) {}
    // Back to the oldest state still reachable, exactly.
    EXPECT_EQ(text_of(h.current()), states[states.size() - 1 - kept]);
}

TEST(UndoHistory, FiveHundredParameterEditsFitTheDefaultBudget) {
    // Each edit flips one byte 8000 apart, with the last one at 499*8000 = 3,992,000, inside the
    // 4,194,304 bytes. Each byte is flipped once, so every record changes the state, and all 500
    // steps must fit in the default budget.
    std::vector<uint8_t> state(size_t{4} << 20, 7);  // a 4 MiB project
    UndoHistory h;
    h.reset(state);
    for (int i = 0; i < 500; ++i) {
        state[size_t(i) * 8000] ^= 0x55;
        h.record(state, "");
    }
    EXPECT_EQ(h.undo_count(), 500u);
    EXPECT_EQ(h.current(), state);
    while (h.undo()) {}
    // Undoing all 500 steps must give back the untouched project, with every byte 7.
    EXPECT_EQ(h.current(), std::vector<uint8_t>(state.size(), 7));
}

// Restore tests run against the fixture's live document, so object identity across a restore can
// be checked.
class RestoreTest : public DocFixture {};

// The operator type placed by every restore test.
constexpr int32_t kFlat = 0x20201;

// Four named pages each hold one operator. Page 1 is then removed and page 2's operator moved, and
// the saved bytes are restored. Pages 0 and 3 did not differ and must keep their objects. The two
// that did must show up as changed or added, and nothing is reported removed.
TEST_F(RestoreTest, PagesThatDidNotChangeKeepTheirObjects) {
    for (int i = 0; i < 4; ++i) {
        page(i).set_name(("p" + std::to_string(i)).c_str());
        put(page(i), kFlat, i, 0, 4, ("op" + std::to_string(i)).c_str());
    }
    std::vector<uint8_t> before;
    ASSERT_TRUE(project_save_bytes(before));
    std::vector<OperatorPage*> pages;
    for (const auto& p : document().pages) pages.push_back(p.get());
    Operator* kept_op = pages[3]->operators[0].get();

    remove_page(pages[1]);
    pages[2]->operators[0]->x = 9;
    RestoreReport report;
    ASSERT_TRUE(project_restore_bytes(before.data(), before.size(), &report));

    std::vector<uint8_t> after;
    ASSERT_TRUE(project_save_bytes(after));
    // The restore must reproduce the saved project byte for byte, not just something equivalent.
    EXPECT_EQ(after, before);
    ASSERT_EQ(document().pages.size(), 4u);
    EXPECT_EQ(document().pages[0].get(), pages[0]);
    EXPECT_EQ(document().pages[3].get(), pages[3]);
    EXPECT_EQ(document().pages[3]->operators[0].get(), kept_op);
    EXPECT_EQ(report.removed, std::vector<std::string>{});
    EXPECT_EQ(report.changed.size() + report.added.size(), 2u);
}

// Bytes that do not parse as a project must make restore fail before anything is touched: the same
// page object and its one operator remain.
TEST_F(RestoreTest, BytesThatAreNoProjectChangeNothing) {
    put(page(0), kFlat, 0, 0);
    OperatorPage* kept = document().pages[0].get();
    const std::vector<uint8_t> junk = bytes_of("not a node tree");
    EXPECT_FALSE(project_restore_bytes(junk.data(), junk.size()));
    ASSERT_EQ(document().pages.size(), 1u);
    EXPECT_EQ(document().pages[0].get(), kept);
    EXPECT_EQ(kept->operators.size(), 1u);
}

// What the editor keeps beside the project (its song) goes back and forth with the
// document's own steps, and a companion change alone is a step too.
std::string companion_text;
TEST_F(RestoreTest, TheCompanionsBytesTravelWithEachStep) {
    // The destructor clears the companion hooks even when an ASSERT leaves the test early, so
    // later tests record without them.
    struct Uninstall {
        ~Uninstall() { history_companion() = {}; }
    } uninstall;
    // The companion adds its text after the project's bytes, and restore receives that part back.
    history_companion().save = [](std::vector<uint8_t>& bytes) {
        bytes.insert(bytes.end(), companion_text.begin(), companion_text.end());
    };
    history_companion().restore = [](const uint8_t* bytes, size_t size) {
        companion_text.assign(reinterpret_cast<const char*>(bytes), size);
    };
    companion_text = "first";
    // Restarting after the hooks are installed puts "first" into the base state.
    history_restart();
    std::vector<uint8_t> project;
    ASSERT_TRUE(project_save_bytes(project));
    // history_project_bytes takes the companion's part off a step's bytes, so what is left must
    // equal a plain project save.
    EXPECT_EQ(history_project_bytes(document().history.current()), project);
    put(page(0), kFlat, 0, 0);
    companion_text = "second, longer";
    ASSERT_TRUE(history_record("both"));
    companion_text = "";
    // Only the companion text differs here, yet this still counts as a step.
    ASSERT_TRUE(history_record("song only"));
    std::string label;
    RestoreReport report;
    // Undoing the companion-only step restores its text and reports no changed pages.
    ASSERT_TRUE(history_undo(&label, &report));
    EXPECT_EQ(companion_text, "second, longer");
    EXPECT_TRUE(report.companion_changed && report.changed.empty());
    // Undoing "both" takes back the operator and the companion text together.
    ASSERT_TRUE(history_undo(&label, &report));
    EXPECT_EQ(companion_text, "first");
    EXPECT_TRUE(document().pages.empty() || document().pages[0]->operators.empty());
    EXPECT_TRUE(report.companion_changed);
    // The first redo is made without a report, so the report checked afterwards belongs to the
    // second redo.
    ASSERT_TRUE(history_redo(&label));
    ASSERT_TRUE(history_redo(&label, &report));
    EXPECT_EQ(companion_text, "");
    EXPECT_TRUE(report.companion_changed);
    EXPECT_EQ(document().pages[0]->operators.size(), 1u);
    put(page(0), kFlat, 0, 4);
    ASSERT_TRUE(history_record("document only"));
    // This step changed only the document, so its undo must not report a companion change.
    ASSERT_TRUE(history_undo(&label, &report));
    EXPECT_FALSE(report.companion_changed);
    EXPECT_EQ(document().pages[0]->operators.size(), 1u);
}

// Random edits of the showcase, each of them a step, as the editor makes them.
constexpr int kEditKinds = 17;
// Each seed applies random edits to the showcase project and records a step after each one, as the
// editor does; covered collects the kinds over all seeds.
class ShowcaseEdits : public DocFixture {
protected:
    std::mt19937 rng;
    std::vector<uint32_t> types;
    std::vector<uint8_t> small_project;
    std::vector<uint8_t> showcase;
    int last_kind = -1;
    std::set<int> covered;  // the kinds of edit that made a step

    // The small one-page project is saved before the showcase is loaded over it, so edit kinds 15
    // and 16 can load it later. The test requires at least one Engine operator whose script
    // compiles, and it keeps the sorted distinct type codes for add_operator.
    void SetUp() override {
        DocFixture::SetUp();
        // Scripts compile as in the editor, so that steps and restores drop and keep real code.
        install_script_compilers();
        put(page(0), kFlat, 0, 0, 4, "merged");
        page(0).set_name("other");
        ASSERT_TRUE(project_save_bytes(small_project));
        std::string error;
        ASSERT_TRUE(read_file::read_all(std::string(CORVANE_TEST_DATA) + "/../examples/showcase/work.opg", "project",
                                        kMaxTreeFileBytes, showcase, error))
            << error;
        LoadReport report;
        ASSERT_TRUE(project_load_bytes(showcase.data(), showcase.size(), false, report)) << report.error;
        int scripts = 0;
        for (const auto& p : document().pages)
            for (const auto& op : p->operators) {
                types.push_back(op->block.type_code);
                scripts += category_of(op->block.type_code) == CAT_ENGINE && !failing_script_row(*op);
            }
        ASSERT_GT(scripts, 0) << "the showcase's Engines compile";
        std::sort(types.begin(), types.end());
        types.erase(std::unique(types.begin(), types.end()), types.end());
    }

    // Uniform in [0, n-1], and n must not be zero; each caller checks for emptiness first or
    // passes a size known to be at least one.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
    // An empty document gets a page first, so choosing a page can itself be a change.
    OperatorPage& any_page() {
        if (document().pages.empty()) add_page();
        return *document().pages[pick(document().pages.size())];
    }
    Operator* any_operator(OperatorPage*& on) {
        on = &any_page();
        return on->operators.empty() ? nullptr : on->operators[pick(on->operators.size())].get();
    }
    // A stored row of the operator's table of one of the kinds wanted, or null.
    const ParamDescriptor* any_row(const Operator& op, bool (*wanted)(uint32_t)) {
        std::vector<const ParamDescriptor*> rows;
        for (const ParamDescriptor* r = op.descriptors; r && r->type != PT_END; ++r)
            if (wanted(r->type)) rows.push_back(r);
        return rows.empty() ? nullptr : rows[pick(rows.size())];
    }

    // Picks one component of a stored value row: edit_offset plus k*edit_stride, with k below the
    // row's count. Random bits are written over 2 bytes for PT_FLOAT and PT_U16, 4 for PT_U32 and
    // 1 otherwise, then the parameters are synchronized from the values.
    void edit_value(Operator& op) {
        const ParamDescriptor* r = any_row(op, [](uint32_t t) { return t <= PT_HIDDEN; });
        if (!r) return;
        uint8_t* slot = op.values + r->edit_offset + int(pick(size_t(r->count))) * r->edit_stride;
        const uint32_t v = uint32_t(rng());
        const size_t size = r->type == PT_FLOAT || r->type == PT_U16 ? 2 : r->type == PT_U32 ? 4 : 1;
        std::memcpy(slot, &v, size);
        sync_parameters(op);
    }
    // Only rows that have text storage are edited. The text is then compiled, so the stored code
    // follows it.
    void edit_text(Operator& op) {
        const ParamDescriptor* r = any_row(op, [](uint32_t t) { return t == PT_TEXT; });
        if (!r || !row_text(op, *r)) return;
        text_set(*row_text(op, *r), "x = " + std::to_string(pick(100)) + ";\nline " + std::to_string(pick(9)));
        compile_text_row(op, *r);
    }
    // A table with fewer than two words is reset to {1, 0}. Each call raises word 1 by one and
    // appends a time and value pair.
    void edit_spline(Operator& op) {
        const ParamDescriptor* r = any_row(op, [](uint32_t t) { return t == PT_SPLINE; });
        SplineWords* words = r ? row_spline(op, *r) : nullptr;
        if (!words) return;
        const uint32_t time = uint32_t(pick(1000)), value = uint32_t(rng());
        if (words->size() < 2) *words = {1, 0};
        (*words)[1] += 1;
        words->insert(words->end(), {time, value});
    }
    // When the operator already has animations, half the calls remove a random one. Otherwise an
    // animation is added on a random row up to PT_U32 that has a block offset.
    void edit_animation(Operator& op) {
        if (op.block.anim_count && pick(2)) {
            remove_animation(op.block, int(pick(size_t(op.block.anim_count))));
            return;
        }
        const ParamDescriptor* r = any_row(op, [](uint32_t t) { return t <= PT_U32; });
        if (r && r->block_offset >= 0) add_animation(op, r->block_offset);
    }
    // A random type taken from the showcase, placed below 80 on both axes with width 1 to 12, and
    // named "added" about half the time.
    void add_operator(OperatorPage& p) {
        put(p, int32_t(types[pick(types.size())]), int(pick(80)), int(pick(80)), int(1 + pick(12)),
            pick(2) ? "" : "added");
    }
    // Selects about a quarter of the operators, copies them, then removes them from the back so
    // the indices not yet visited stay valid.
    void cut(OperatorPage& p) {
        for (const auto& op : p.operators) op->selected = pick(4) == 0;
        p.copy_selection();
        for (size_t i = p.operators.size(); i-- > 0;)
            if (p.operators[i]->selected) p.remove_operator(p.operators[i].get());
    }
    void paste(OperatorPage& p) {
        p.cursor_x = int32_t(pick(70));
        p.cursor_y = int32_t(pick(70));
        p.paste();
    }
    // Swaps a random page with the next one; fewer than two pages leaves the order as it is.
    void move_page() {
        auto& pages = document().pages;
        if (pages.size() < 2) return;
        const size_t i = pick(pages.size() - 1);
        std::swap(pages[i], pages[i + 1]);
    }

    // One of every kind of change the editor makes.
    void random_edit() {
        OperatorPage* on = nullptr;
        Operator* op = any_operator(on);
        LoadReport report;
        const size_t kind = pick(kEditKinds);
        last_kind = int(kind);
        switch (kind) {
        case 0: add_operator(any_page()); break;
        case 1: if (op) on->remove_operator(op); break;
        case 2: if (op) op->x = int32_t(pick(80)), op->y = int32_t(pick(80)); break;
        case 3: if (op) op->width = int32_t(1 + pick(16)); break;
        case 4: cut(any_page()); break;
        case 5: paste(any_page()); break;
        case 6: add_page(); break;
        case 7: if (!document().pages.empty()) remove_page(&any_page()); break;
        case 8: move_page(); break;
        case 9: any_page().set_name(("page" + std::to_string(pick(50))).c_str()); break;
        case 10: if (op) edit_value(*op); break;
        case 11: if (op) op->set_name(("n" + std::to_string(pick(50))).c_str()); break;
        case 12: if (op) edit_text(*op); break;
        case 13: if (op) edit_spline(*op); break;
        case 14: if (op) edit_animation(*op); break;
        case 15: project_load_bytes(small_project.data(), small_project.size(), false, report); break;
        default: project_load_bytes(small_project.data(), small_project.size(), true, report); break;
        }
        relink_document();
    }
};

// EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a value.
std::vector<uint8_t> saved() {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(project_save_bytes(bytes));
    return bytes;
}

// For each seed the history restarts from the current document; only the first seed starts from
// the freshly loaded showcase, so only it checks the save-back. Every recorded step's save is
// kept. Undoing must then pass through them in reverse down to the base and stop there, and
// redoing must reach each one again in order. Across all seeds, all 17 kinds must have made a
// step.
TEST_F(ShowcaseEdits, UndoingEverythingGivesTheFileBackAndRedoingGivesTheEnd) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        rng.seed(seed);
        history_restart();
        std::vector<std::vector<uint8_t>> states = {saved()};
        if (seed == 1) {
            ASSERT_EQ(states[0], showcase) << "the showcase does not load and save back as it was";
        }
        for (int i = 0; i < 80; ++i) {
            random_edit();
            if (history_record("")) {
                states.push_back(saved());
                covered.insert(last_kind);
            }
        }
        ASSERT_GT(states.size(), 25u);
        std::string label;
        for (size_t i = states.size() - 1; i-- > 0;) {
            ASSERT_TRUE(history_undo(&label));
            ASSERT_EQ(saved(), states[i]) << "after undoing to step " << i;
        }
        EXPECT_FALSE(history_undo(&label));
        for (size_t i = 1; i < states.size(); ++i) {
            ASSERT_TRUE(history_redo(&label));
            ASSERT_EQ(saved(), states[i]) << "after redoing step " << i;
        }
        EXPECT_FALSE(history_redo(&label));
    }
    EXPECT_EQ(covered.size(), size_t(kEditKinds)) << "some kinds of edit never changed the document";
}

}  // namespace
