// Labels, buttons, value fields and choice buttons driven by input scripts.
#include "ui/ui_fixture.h"
#include "ui/ui_choice.h"
#include "ui/ui_draw.h"
#include "ui/ui_value.h"
#include "ui/ui_widgets.h"
#include "ui/value_adapters.h"
#include "platform/window/keys.h"

#include <array>
#include <string>

namespace ui_test {
namespace {

using window::VK_BACK;
using window::VK_END;
using window::VK_ESCAPE;
using window::VK_HOME;
using window::VK_LEFT;
using window::VK_RETURN;

// One panel "Panel" at its default place: client area from (101, 117); the first row's
// widgets have their hot areas at y 119..131.
class WidgetTest : public UiTest {
protected:
    Probe probe;
    UiPanel* panel = nullptr;
    // Opening the same name again returns the existing panel, so each call only swaps the probe's
    // body; the frame then runs that body once before any input arrives.
    void with_body(std::function<void()> body) {
        probe.body = std::move(body);
        panel = open(probe, "Panel");
        ui.frame();
    }
};

// A message wider than its label is cut, and stands whole in a tip under the label while
// the mouse is on it; the tip covers the rows below instead of moving them.
TEST_F(WidgetTest, AMessageTooLongForItsLabelIsCutAndShownWholeInATip) {
    const std::string message =
        "Export incomplete: cannot write './raw/code_bytes': No space left on device; 3 raw files not written";
    // Glyphs are counted as the message's non-space characters, since a space draws none.
    size_t glyphs = 0;
    for (const char c : message) glyphs += c != ' ';
    int32_t next_row = 0;
    with_body([&] {
        ui_message(message.c_str(), 0xF0);
        ui_new_line();
        next_row = ui_state().layout.y;
    });
    struct Case { const char* where; Step mouse; bool whole; };
    const Case cases[] = {
        {"away", {.x = 300, .y = 300}, false},
        {"on the label", {.x = 150, .y = 125}, true},
        {"on the row below", {.x = 150, .y = 141}, false},
    };
    for (const Case& c : cases) {
        device.forget_calls();
        ui.frame(c.mouse);
        // The label spans x 101..341 (0xF0 wide) and y 117..133; the tip area is up to eight
        // 16-pixel rows below it.
        const size_t in_label = glyphs_in(device, ui_colour::edge, 101, 117, 101 + 0xF0, 133);
        const size_t in_tip = glyphs_in(device, ui_colour::edge, 101, 133, 101 + 0xF0, 133 + 16 * 8);
        EXPECT_LT(in_label, glyphs) << c.where;
        EXPECT_GT(in_label, glyphs / 3) << c.where;
        EXPECT_EQ(in_tip, c.whole ? glyphs : 0) << c.where;
        // The next row starts at 133 in every case, so the tip is drawn over the following rows
        // without moving them.
        EXPECT_EQ(next_row, 133) << c.where;
    }
    with_body([&] { ui_message("Saved work.opg", 0xF0); });
    device.forget_calls();
    ui.frame({.x = 150, .y = 125});
    // "Saved work.opg" has 14 characters with one space, so 13 glyphs, all inside the label, and
    // no tip appears.
    EXPECT_EQ(glyphs_in(device, ui_colour::edge, 101, 117, 101 + 0xF0, 133 + 16 * 8), 13u);  // whole, no tip
}

TEST_F(WidgetTest, DraggingALabelMovesTheValuesOfItsRowOnly) {
    int32_t x = 10, y = 20, z = 30, next = 40;
    uint8_t small = 100;
    with_body([&] {
        ui_label("Pos", 0x40);  // 101..165
        ui_value(&x, value_s32);
        ui_value(&y, value_s32);
        ui_value(&z, value_s32);
        ui_value(&small, value_u8);
        ui_new_line();
        ui_value(&next, value_s32);
    });
    // Dragging the label at (110, 125) by (7, 3) moves each value on its row: the 32-bit values by
    // 7 and the byte by 2, while the value on the next row keeps 40.
    ui.drag(110, 125, 7, 3);
    EXPECT_EQ((std::array<int32_t, 5>{x, y, z, small, next}), (std::array<int32_t, 5>{17, 27, 37, 102, 40}));
    EXPECT_EQ(ui_state().edit.edited, UiFieldId{});  // the label press opened no field
}

TEST_F(WidgetTest, AButtonFiresOnThePressFrameOnlyUnlessItReportsHeld) {
    struct Case { uint32_t flags; std::array<int, 4> fired; };
    // The steps are press, still held, held while moving, and release. A plain button fires on the
    // press frame only; UI_HOLD fires on every frame the button is down and not on the release.
    const Case cases[] = {
        {0x40, {1, 0, 0, 0}},
        {0x40 | UI_HOLD, {1, 1, 1, 0}},
        {0x40 | UI_SMALL, {1, 0, 0, 0}},
        {0x40 | UI_PRESSED, {1, 0, 0, 0}},  // a toggle that is on still fires once
    };
    for (const Case& c : cases) {
        int fired = 0;
        with_body([&] { fired += ui_button("Go", c.flags); });
        std::array<int, 4> seen{};
        const Step steps[] = {{.x = 120, .y = 125, .press = 1}, {}, {.dx = 3}, {.release = 1}};
        for (int i = 0; i < 4; ++i) {
            fired = 0;
            ui.frame(steps[i]);
            seen[size_t(i)] = fired;
        }
        EXPECT_EQ(seen, c.fired) << std::hex << c.flags;
    }
}

TEST_F(WidgetTest, ButtonHotAreasAndFaces) {
    // Small buttons are 12 pixels high: y 119..129 is hot, 130 is not.
    struct Case { uint32_t flags; int32_t y; bool fires; uint32_t fill; };
    // Normal buttons are hot down to y 131 and small ones down to 129. In every case the face is
    // the same rectangle (103, 119)..(163, 131): filled in the hot colour under the mouse, in the
    // plain colour otherwise, and in the on colour for a pressed small toggle.
    const Case cases[] = {
        {0x40, 131, true, ui_colour::button_hot},
        {0x40, 132, false, ui_colour::button},
        {0x40 | UI_SMALL, 129, true, ui_colour::small_button_hot},
        {0x40 | UI_SMALL, 130, false, ui_colour::small_button},
        {0x40 | UI_SMALL | UI_PRESSED, 130, false, ui_colour::small_button_on},
    };
    for (const Case& c : cases) {
        bool fired = false;
        with_body([&] { fired = ui_button("Go", c.flags); });
        device.forget_calls();
        ui.frame({.x = 120, .y = c.y, .press = 1});
        EXPECT_EQ(fired, c.fires) << c.y;
        const auto faces = fills_of(device, c.fill);
        ASSERT_EQ(faces.size(), 1u) << std::hex << c.flags << std::dec << " at " << c.y;
        EXPECT_EQ((std::array<float, 4>{faces[0].x0, faces[0].y0, faces[0].x1, faces[0].y1}),
                  (std::array<float, 4>{103, 119, 163, 131}));
        ui.frame({.release = 1});
    }
}

TEST_F(WidgetTest, AClickSelectsTheWholeTextSoTypingReplacesItAndEnterCommitsAndCloses) {
    float value = 0.0f;
    int32_t other = 9;
    bool changed = false;
    with_body([&] {
        changed |= ui_value(&value, value_float);  // hot x 103..163
        ui_value(&other, value_s32);
    });
    // The click opens the field for text editing, with its value formatted ("0.0000" for a float)
    // and wholly selected.
    ui.click(120, 125);
    const UiEditState& e = ui_state().edit;
    EXPECT_EQ(e.edited, (UiFieldId{&value, value_float}));
    EXPECT_STREQ(e.text, "0.0000");
    EXPECT_TRUE(e.all_selected);
    ui.type("-3");
    EXPECT_STREQ(e.text, "-3");
    EXPECT_EQ(value, 0.0f);  // nothing changes before the commit
    changed = false;
    // Enter commits: the value is written, and ui_value reports the change in that frame.
    ui.key(VK_RETURN);
    EXPECT_EQ(value, -3.0f);
    EXPECT_TRUE(changed);
    // Closed: the next keys are not typed into it but left for the panel under the mouse.
    EXPECT_EQ(e.edited, UiFieldId{});
    // The '2' is not typed into any field.
    ui.frame({.key = '2', .ch = '2'});
    EXPECT_EQ(e.edited, UiFieldId{});
    EXPECT_EQ(value, -3.0f);
    // A press on the other field commits an edited one and opens that one.
    ui.click(120, 125);
    ui.type("-3.5");
    // The press at x 184, on the second field, first commits "-3.5" to the first field and then
    // opens the second.
    ui.click(184, 125);
    EXPECT_EQ(value, -3.5f);
    EXPECT_EQ(e.edited, (UiFieldId{&other, value_s32}));
    // A press elsewhere in the panel closes it.
    ui.click(300, 300);
    EXPECT_EQ(e.edited, UiFieldId{});
    EXPECT_EQ(other, 9);
}

TEST_F(WidgetTest, EscapeEndsEditingWithTheOldValueAndKeepsThePanel) {
    int32_t value = 5;
    with_body([&] { ui_value(&value, value_s32); });
    ui.click(120, 125);
    ui.type("77");
    // The first Escape is taken by the field: the edit ends, and the typed text is dropped.
    ui.key(VK_ESCAPE);
    EXPECT_EQ(ui_state().edit.edited, UiFieldId{});
    ui.frame();
    EXPECT_EQ(value, 5);
    EXPECT_FALSE(panel->hidden);  // the field took the key
    ui.key(VK_ESCAPE);
    EXPECT_TRUE(panel->hidden);
}

TEST_F(WidgetTest, ATextThatIsNoValueKeepsTheValueAndIsReported) {
    static std::vector<std::string> reports;
    reports.clear();
    ui_hooks().report = [](const std::string& m) { reports.push_back(m); };
    int32_t value = 5;
    with_body([&] { ui_value(&value, value_s32); });
    // Each text is typed over the selected value and committed. "abc" and "0.0000-3" cannot be
    // read as a number, so the value stays 5 and then 12, and each failure goes to the report hook
    // with the text quoted.
    for (const char* typed : {"abc", "12", "0.0000-3"}) {
        ui.click(120, 125);
        ui.type(typed);
        ui.key(VK_RETURN);
    }
    // The hooks are reset so the static reports vector is not written by later tests.
    ui_hooks() = {};
    EXPECT_EQ(value, 12);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("'abc'"), std::string::npos) << reports[0];
    EXPECT_NE(reports[1].find("'0.0000-3'"), std::string::npos) << reports[1];
}

TEST_F(WidgetTest, LineEditingKeys) {
    struct Case { const char* what; std::vector<Step> steps; const char* text; int32_t cursor; };
    // After the click the whole "123" is selected: typing or Backspace replaces it. Left drops the
    // selection and puts the cursor at the start, so "4" then gives "4123". Characters 1 and 127
    // are not inserted.
    const Case cases[] = {
        {"typing replaces the selected text", {{.key = 0x34, .ch = '4'}}, "4", 1},
        {"backspace clears it", {{.key = VK_BACK}}, "", 0},
        {"left goes to its start", {{.key = VK_LEFT}, {.key = 0x34, .ch = '4'}}, "4123", 1},
        {"end, left, insert", {{.key = VK_END}, {.key = VK_LEFT}, {.key = 0x34, .ch = '4'}}, "1243", 3},
        {"home then delete", {{.key = VK_HOME}, {.key = window::VK_DELETE}}, "23", 0},
        {"backspace at the start", {{.key = VK_HOME}, {.key = VK_BACK}}, "123", 0},
        {"right at the end", {{.key = window::VK_RIGHT}, {.key = window::VK_RIGHT}}, "123", 3},
        {"control characters are not typed", {{.key = VK_END}, {.key = 0x41, .ch = 1}, {.ch = 127}}, "123", 3},
    };
    for (const Case& c : cases) {
        int32_t value = 123;
        with_body([&] { ui_value(&value, value_s32); });
        ui.click(120, 125);
        for (const Step& s : c.steps) ui.frame(s);
        EXPECT_STREQ(ui_state().edit.text, c.text) << c.what;
        EXPECT_EQ(ui_state().edit.cursor, c.cursor) << c.what;
        // Escape leaves without committing, so the value stays 123 in every case.
        ui.key(VK_ESCAPE);  // the edit ends uncommitted
        ui.frame();
        EXPECT_EQ(value, 123) << c.what;
        EXPECT_EQ(ui_state().edit.edited, UiFieldId{}) << c.what;
    }
}

TEST_F(WidgetTest, TheEditTextHoldsAtMost1023Characters) {
    char name[32] = "x";
    with_body([&] { ui_value(name, value_name); });
    ui.click(120, 125);
    UiEditState& e = ui_state().edit;
    // The edit is set up by hand with 1022 characters, the cursor at the end and no selection.
    e.all_selected = false;
    e.length = e.cursor = 1022;
    std::memset(e.text, 'a', 1022);
    e.text[1022] = 0;
    // Of "bc" only the b fits, because the text stops at 1023 characters plus its terminator.
    ui.type("bc");
    EXPECT_EQ(e.length, 1023);
    EXPECT_EQ(e.text[1022], 'b');
    EXPECT_EQ(e.text[1023], 0);
    ui.key(VK_RETURN);
    // Committing into the 32-byte name keeps its first 31 characters.
    EXPECT_EQ(std::string(name), std::string(31, 'a'));  // names keep 31 characters
}

TEST_F(WidgetTest, AFieldThatIsNoLongerDrawnLeavesEditModeWithoutCommitting) {
    int32_t value = 5;
    bool show = true;
    with_body([&] {
        if (show) ui_value(&value, value_s32);
    });
    ui.click(120, 125);
    ui.type("99");
    // A frame whose body skips the edited field closes the edit, and the typed 99 is dropped.
    show = false;
    ui.frame();
    EXPECT_EQ(ui_state().edit.edited, UiFieldId{});
    show = true;
    ui.frame();
    ui.frame();
    EXPECT_EQ(value, 5);
    EXPECT_EQ(ui_state().edit.edited, UiFieldId{});  // and it does not reopen by itself
}

TEST_F(WidgetTest, DraggingAFieldChangesItAndKeepsTheRemainder) {
    uint8_t byte = 10;
    with_body([&] { ui_value(&byte, value_u8); });
    ui.frame({.x = 110, .y = 125, .press = 1});
    // Ten pixels move the byte by 3. The pixels the step overshot come back as -2 in mouse_dx for
    // the next frame, and adding 1 there gives -1, too little for another step.
    ui.frame({.dx = 10});
    EXPECT_EQ(byte, 13);
    EXPECT_EQ(shell().mouse_dx, -2);  // pending for the next frame
    ui.frame({.dx = 1});            // -2 + 1: nothing
    EXPECT_EQ(byte, 13);
    EXPECT_EQ(shell().mouse_dx, -1);
    // A dragged field that is being edited shows its new value.
    EXPECT_STREQ(ui_state().edit.text, "13");
    ui.frame({.release = 1});
}

TEST_F(WidgetTest, AnEditedFieldIsDrawnGreenSelectedThenWithTheCursor) {
    int32_t value = 5;
    with_body([&] { ui_value(&value, value_s32); });
    device.forget_calls();
    ui.frame({.x = 120, .y = 125});
    // Hovering fills the field's face in 0xFF646464, with white text.
    EXPECT_EQ(fills_of(device, 0xFF646464).size(), 1u);  // hovered
    EXPECT_GE(glyphs_in(device, 0xFFFFFFFF, 103, 117, 165, 133), 1u);
    ui.click(120, 125);
    device.forget_calls();
    ui.frame({.x = 300, .y = 300});
    // Once the field is being edited, its face turns 0xFF323232.
    EXPECT_EQ(fills_of(device, 0xFF323232).size(), 1u);
    // Selected as a whole: black text on the edited colour.
    EXPECT_EQ(fills_of(device, 0xFF00FF00).size(), 1u);
    EXPECT_GE(glyphs_in(device, 0xFF000000, 103, 117, 165, 133), 1u);
    ui.key(VK_END);
    device.forget_calls();
    ui.frame();
    EXPECT_TRUE(fills_of(device, 0xFF00FF00).empty());
    // After End the selection fill is gone, and the text and cursor are drawn in the edit green:
    // at least the two glyphs "5" and "|".
    EXPECT_GE(glyphs_in(device, 0xFF00FF00, 103, 117, 165, 133), 2u);  // "5|"
}

// Each list ends with a null label. The row's third value is the mask of bits the choice owns:
// 0x04 for the two-way flag and 0x03 for the mode.
constexpr ChoiceItem kTwo[] = {{0, "Off"}, {4, "On"}, {0, nullptr}};
constexpr ChoiceItem kThree[] = {{0, "Add"}, {1, "Sub"}, {2, "Mul"}, {0, nullptr}};
const ParamDescriptor kTwoRow = row_choice("Flag", kTwo, 0x04);
const ParamDescriptor kThreeRow = row_choice("Mode", kThree, 0x03);

TEST_F(WidgetTest, AChoiceOfTwoTogglesAndKeepsTheOtherBits) {
    uint8_t byte = 0xF0;
    int owner = 0;
    with_body([&] { ui_choice(&byte, &owner, &kTwoRow); });
    // With two choices a click switches to the other one. Bit 0x04 of 0xF0 is clear ("Off"), so
    // the clicks give 0xF4, 0xF0 and 0xF4, keeping the upper bits.
    const uint8_t expected[] = {0xF4, 0xF0, 0xF4};
    for (uint8_t want : expected) {
        ui.click(120, 125);
        EXPECT_EQ(byte, want);
    }
    EXPECT_EQ(ui_find_panel("Select"), nullptr);
}

TEST_F(WidgetTest, AChoiceOfThreeOrMoreListsThemInTheSelectPopup) {
    uint8_t byte = 0x81;
    int owner = 0;
    with_body([&] { ui_choice(&byte, &owner, &kThreeRow); });
    ui.click(120, 125);
    UiPanel* select = ui_find_panel("Select");
    ASSERT_NE(select, nullptr);
    // The popup holds the choice's owner, byte and descriptor, so it writes into the same byte.
    EXPECT_EQ(select->user_data, &owner);
    EXPECT_EQ(select->data, &byte);
    EXPECT_EQ(select->descriptor, &kThreeRow);
    EXPECT_EQ(order().front(), "Select");
    // Select at (480, 64): label row, then "Add" at y 97, "Sub" 113, "Mul" 129.
    ui.click(500, 135);
    // "Mul" is 2: the low two bits of 0x81 become 2, giving 0x82.
    EXPECT_EQ(byte, 0x82);
    EXPECT_FALSE(select->hidden);  // stays open until Escape
    ui.frame({.x = 500, .y = 200, .key = VK_ESCAPE});
    EXPECT_TRUE(select->hidden);
    // The owner goes away: the popup hides itself.
    ui_raise_panel(select);
    ui.frame();
    // Forgetting the owner clears the popup's user_data, after which the next frame finds the
    // popup hidden.
    ui_forget(&owner);
    ui.frame();
    EXPECT_TRUE(select->hidden);
}

// The centre of choice i in the "Select" popup: the label row, then columns of as many
// rows as the popup's height holds.
std::pair<int32_t, int32_t> select_item(const UiPanel& p, int i) {
    // The height less 18 pixels holds whole 16-pixel rows, one of them the label row; the rest are
    // rows per column. Item i lies in column i / rows, 128 pixels per column, and the result is
    // the centre of its 128 x 16 cell.
    const int rows = (p.height - 18) / 16 - 1;
    return {p.x + 1 + 128 * (i / rows) + 64, p.y + 17 + 16 * (1 + i % rows) + 8};
}

TEST_F(WidgetTest, ALongChoiceListWrapsIntoColumnsThatAllFitOnTheScreen) {
    std::vector<std::string> labels;
    std::vector<ChoiceItem> items;
    for (int i = 0; i < 40; ++i) labels.push_back("Value " + std::to_string(i));
    for (int i = 0; i < 40; ++i) items.push_back({uint32_t(i), labels[size_t(i)].c_str()});
    items.push_back({0, nullptr});
    ParamDescriptor row = kThreeRow;
    row.choices = items.data();
    // def 0x3F gives six bits, room for the values 0..39, while the 0xC0 above them must survive.
    row.def = 0x3F;
    for (const int32_t screen_width : {1024, 800}) {
        shell().screen_width = screen_width;
        uint8_t byte = 0xC0;
        int owner = 0;
        with_body([&] { ui_choice(&byte, &owner, &row); });
        ui.click(120, 125);
        const UiPanel* select = ui_find_panel("Select");
        ASSERT_NE(select, nullptr);
        // 40 values at 13 rows a column need four columns of 128 pixels.
        EXPECT_EQ(select->width, 4 * 128) << "13 rows a column";
        // On an 800-pixel screen the popup is still placed so its right side ends at or before x
        // 799.
        EXPECT_LE(select->x + select->width, screen_width - 1);
        // Items 12 and 13 are the last of the first column and the first of the second; item 39
        // lies in the fourth column.
        for (int i : {0, 12, 13, 39}) {
            const auto [x, y] = select_item(*select, i);
            ui.click(x, y);
            EXPECT_EQ(byte, 0xC0 | i) << screen_width << ": value " << i;
        }
        ui.frame({.x = select->x + 10, .y = select->y + 30, .key = VK_ESCAPE});
    }
}

TEST_F(WidgetTest, AChoiceWithoutAMatchShowsItsBits) {
    uint8_t byte = 0x03;
    // The bits 0x03 under mask 0x07 match neither choice (0 or 4), so the button shows the masked
    // bits in hex.
    const ParamDescriptor row = row_choice("Mode", kTwo, 0x07);
    with_body([&] { ui_choice(&byte, nullptr, &row); });
    device.forget_calls();
    ui.frame();
    // "Mode 03" in black on the button face.
    EXPECT_GE(glyphs_in(device, 0xFF000000, 103, 117, 231, 133), 6u);
    ui.click(120, 125);
    EXPECT_EQ(byte, 0x04);  // no current choice: the last one
}

}  // namespace
}  // namespace ui_test
