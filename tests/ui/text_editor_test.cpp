// The text editor: its keys on a document, and the "TextEdit" panel driven by input.
#include "ui/text_editor.h"
#include "ui/ui_fixture.h"
#include "platform/window/keys.h"

namespace ui_test {
namespace {

using namespace window;

// A cursor position together with its desired column, which is the column that up and down aim
// for. The defaulted == lets one EXPECT_EQ compare all three fields.
struct Cursor {
    int line, column, desired;
    bool operator==(const Cursor&) const = default;
};

// The cursor is copied as given, even outside the lines, so the cases below can check that
// text_edit_keys clamps it before acting.
TextDoc doc_of(std::vector<std::string> lines, Cursor c) {
    TextDoc d;
    d.lines = std::move(lines);
    d.line = c.line;
    d.column = c.column;
    d.desired_column = c.desired;
    return d;
}

// Each case plays its (virtual key, character) pairs straight into text_edit_keys on a fresh
// document, with no panel and no frames. A zero key with a character is a character that arrives
// without a key-down.
TEST(TextEditKeys, EveryKeyOnASmallDocument) {
    struct Key { uint32_t key, ch; };
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        Cursor start;
        std::vector<Key> keys;
        std::vector<std::string> result;
        Cursor end;
    };
    // The line lengths are 6, 2 and 22. Up from (2, 20) clamps to (1, 2) on the short middle line
    // but keeps 20 as the desired column, so the next down lands on column 20 again.
    const std::vector<std::string> abc = {"abcdef", "gh", "ijklmnopqrstuvwxyz0123"};
    // In the empty case, the document gains one empty line and the cursor clamps to (0, 0), while
    // the desired column stays 5. In the last case, (7, 9) clamps to the end of "ab", which is (0,
    // 2), before the 'x' goes in.
    const Case cases[] = {
        {"left", abc, {0, 3, 3}, {{VK_LEFT, 0}}, abc, {0, 2, 2}},
        {"left at a line start", abc, {1, 0, 0}, {{VK_LEFT, 0}}, abc, {0, 6, 6}},
        {"left at the very start", abc, {0, 0, 0}, {{VK_LEFT, 0}}, abc, {0, 0, 0}},
        {"right at a line end", abc, {0, 6, 6}, {{VK_RIGHT, 0}}, abc, {1, 0, 0}},
        {"right at the very end", abc, {2, 22, 22}, {{VK_RIGHT, 0}}, abc, {2, 22, 22}},
        {"down keeps the desired column", abc, {2, 20, 20}, {{VK_UP, 0}}, abc, {1, 2, 20}},
        {"and returns to it", abc, {2, 20, 20}, {{VK_UP, 0}, {VK_DOWN, 0}}, abc, {2, 20, 20}},
        {"up at the top", abc, {0, 4, 4}, {{VK_UP, 0}}, abc, {0, 4, 4}},
        {"down at the bottom", abc, {2, 4, 4}, {{VK_DOWN, 0}}, abc, {2, 4, 4}},
        {"home and end", abc, {0, 3, 3}, {{VK_END, 0}}, abc, {0, 6, 6}},
        {"home", abc, {0, 3, 3}, {{VK_HOME, 0}}, abc, {0, 0, 0}},
        {"typing", {"ac"}, {0, 1, 1}, {{'B', 'b'}}, {"abc"}, {0, 2, 2}},
        {"a character needs a key-down", {"ac"}, {0, 1, 1}, {{0, 'b'}}, {"ac"}, {0, 1, 1}},
        {"no control or 8-bit characters", {"ac"}, {0, 1, 1}, {{'B', 9}, {'B', 127}, {'B', 0xE9}}, {"ac"}, {0, 1, 1}},
        {"enter splits", {"abcdef"}, {0, 3, 3}, {{VK_RETURN, 13}}, {"abc", "def"}, {1, 0, 0}},
        {"enter at the end", {"ab"}, {0, 2, 2}, {{VK_RETURN, 13}}, {"ab", ""}, {1, 0, 0}},
        {"delete", {"abc"}, {0, 1, 1}, {{VK_DELETE, 0}}, {"ac"}, {0, 1, 1}},
        {"delete joins", {"ab", "cd"}, {0, 2, 2}, {{VK_DELETE, 0}}, {"abcd"}, {0, 2, 2}},
        {"delete at the very end", {"ab"}, {0, 2, 2}, {{VK_DELETE, 0}}, {"ab"}, {0, 2, 2}},
        {"backspace", {"abc"}, {0, 2, 2}, {{VK_BACK, 8}}, {"ac"}, {0, 1, 1}},
        {"backspace joins", {"abc", "de"}, {1, 0, 0}, {{VK_BACK, 8}}, {"abcde"}, {0, 3, 3}},
        {"backspace at the very start", {"ab", "c"}, {0, 0, 0}, {{VK_BACK, 8}}, {"ab", "c"}, {0, 0, 0}},
        {"an empty document gets a line", {}, {3, 5, 5}, {{VK_RIGHT, 0}}, {""}, {0, 0, 5}},
        {"the cursor is clamped first", {"ab"}, {7, 9, 9}, {{'X', 'x'}}, {"abx"}, {0, 3, 3}},
    };
    for (const Case& c : cases) {
        TextDoc d = doc_of(c.lines, c.start);
        for (const Key& k : c.keys) text_edit_keys(d, k.key, k.ch);
        EXPECT_EQ(d.lines, c.result) << c.what;
        // The extra parentheses keep the braced list's commas from splitting the macro's
        // arguments.
        EXPECT_EQ((Cursor{d.line, d.column, d.desired_column}), c.end) << c.what;
    }
}

// The panel is keyed by &op, and ui_forget(&op) closes it. The first frame puts the mouse over the
// panel, and keys reach doc only while the panel has the focus.
class TextEditorTest : public UiTest {
protected:
    TextDoc doc;
    int op = 0;  // the operator the text belongs to
    UiPanel* panel = nullptr;
    void SetUp() override {
        panel = ui_open_panel(&doc, text_editor_panel, "TextEdit", &op, nullptr);
        ui.frame({.x = 300, .y = 300});  // over the panel: it has the focus
    }
    // The cursor bar is drawn as a solid green fill, so counting these quads counts cursor bars.
    std::vector<Quad> cursor_bars() { return fills_of(device, 0xFF00FF00); }
};

// On its first frame the panel gives the empty document one line. The bar spans x 101..103 and y
// 117..129: 2 pixels wide and one 12-pixel line high, at the text area's top-left.
TEST_F(TextEditorTest, AnEmptyDocumentShowsOneLineWithTheCursorAtTheStart) {
    device.forget_calls();
    ui.frame();
    EXPECT_EQ(doc.lines, std::vector<std::string>{""});
    const auto bars = cursor_bars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ((std::array<float, 4>{bars[0].x0, bars[0].y0, bars[0].x1, bars[0].y1}),
              (std::array<float, 4>{101, 117, 103, 129}));
}

// Three lefts from column 6 reach column 3, so Enter splits the line into "abc" and "def" at (1,
// 0). End then moves to (1, 3), which puts the bar at x = 101 + 3 * 8 (8-pixel cells) and y = 117
// + 12 (one line down).
TEST_F(TextEditorTest, TypingEditsTheDocumentAndTheCursorFollowsInCells) {
    ui.type("abcdef");
    ui.key(VK_LEFT);
    ui.key(VK_LEFT);
    ui.key(VK_LEFT);
    ui.key(VK_RETURN, 13);
    EXPECT_EQ(doc.lines, (std::vector<std::string>{"abc", "def"}));
    ui.key(VK_END);
    device.forget_calls();
    ui.frame();
    const auto bars = cursor_bars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].x0, 101 + 3 * 8);
    EXPECT_EQ(bars[0].y0, 117 + 12);
    // White text while focused, black when not.
    EXPECT_GE(glyphs_in(device, 0xFFFFFFFF, 100, 116, 200, 141), 6u);
    device.forget_calls();
    // Moving the mouse away from the panel takes its focus, so the text turns black and typing is
    // ignored.
    ui.frame({.x = 700, .y = 700});
    EXPECT_GE(glyphs_in(device, 0xFF000000, 100, 116, 200, 141), 6u);
    ui.type("zz");  // no focus: no typing
    EXPECT_EQ(doc.lines, (std::vector<std::string>{"abc", "def"}));
}

// 200 characters become 400 messages that all arrive before one frame. The queue may spread them
// over several frames, but the text must land whole and in order.
TEST_F(TextEditorTest, AScriptTypedInsideOneFrameArrivesWhole) {
    std::string script;
    while (script.size() < 200) script += "x = clamp(x + 1.5, 0, 9); ";
    script.resize(200);
    ui.frame_of(UiHarness::text_messages(script));
    EXPECT_EQ(doc.lines, std::vector<std::string>{script});
}

TEST_F(TextEditorTest, EscapeHidesThePanelWithoutChangingTheText) {
    doc.lines = {"keep"};
    ui.key(VK_ESCAPE, 27);
    EXPECT_TRUE(panel->hidden);
    EXPECT_EQ(doc.lines, std::vector<std::string>{"keep"});
}

// Down and End leave the cursor at (1, 3) in doc itself. The reopened panel resumes there, so "!"
// goes at the end of "two".
TEST_F(TextEditorTest, TheCursorPositionLivesInTheDocument) {
    doc.lines = {"one", "two"};
    ui.key(VK_DOWN);
    ui.key(VK_END);
    ui.key(VK_ESCAPE);
    ui_open_panel(&doc, text_editor_panel, "TextEdit", &op, nullptr);
    ui.frame();
    ui.type("!");
    EXPECT_EQ(doc.lines, (std::vector<std::string>{"one", "two!"}));
}

// After the next frame the panel is hidden and no longer points at doc.
TEST_F(TextEditorTest, ForgettingTheOperatorHidesThePanel) {
    ui_forget(&op);
    ui.frame();
    EXPECT_TRUE(panel->hidden);
    EXPECT_EQ(panel->user_data, nullptr);
}

TEST_F(TextEditorTest, ALongTextScrollsToKeepTheCursorVisible) {
    doc.lines.clear();
    for (int i = 0; i < 100; ++i) doc.lines.push_back("line " + std::to_string(i));
    ui.frame();
    EXPECT_EQ(panel->content_height, 100 * 12 + 1);
    for (int i = 0; i < 60; ++i) ui.key(VK_DOWN);
    // Line 60 ends at 732; the client area is 382 pixels high.
    EXPECT_EQ(panel->scroll_y, 732 - 382);
    device.forget_calls();
    ui.frame();
    const auto bars = cursor_bars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].y1, 117 + 382);
    // Only the visible lines are drawn: about 32 of them, not 100.
    EXPECT_LT(glyphs_in(device, 0xFFFFFFFF, 101, 117, 500, 500), 40u * 7u);
    ui.key(VK_UP);
    for (int i = 0; i < 59; ++i) ui.key(VK_UP);
    EXPECT_EQ(panel->scroll_y, 0);
}

}  // namespace
}  // namespace ui_test
