// The parameter panel: each kind of row as its widget, edits reaching the runtime area,
// tabs, text rows, animations, and a Load that follows its name.
#include "editor/parameter_panel.h"

#include <cstring>

#include "document/animation.h"
#include "document/text_doc.h"
#include "editor_fixture.h"
#include "platform/window/keys.h"
#include "ui/text_editor.h"
#include "ui/ui_choice.h"
#include "ui/ui_fixture.h"
#include "ui/ui_panel.h"

namespace editor_test {
namespace {

// Rows of the panel: the type name at y 49, the name field at 65 (x 800), parameter rows
// from 97, 16 apart; a value row's fields from x 800 (64 wide, bytes 32), then "A".
constexpr int32_t row_y(int i) { return kParamsTop + 48 + 16 * i + 8; }
constexpr int32_t kFieldX = kParamsLeft + 64;

class ParameterPanelTest : public EditorTest {
protected:
    Operator* show(int32_t id, int32_t x = 0, int32_t y = 0) {
        Operator* op = put(id, x, y);
        editor::select_operator(op, editor::SelectKind::Params);
        ui.frame();
        return op;
    }
    template <typename T>
    static T runtime(const Operator& op, int offset) {
        T v;
        std::memcpy(&v, op.block.data + offset, sizeof v);
        return v;
    }
    static std::vector<int> targets(const Operator& op) {
        std::vector<int> out;
        for (int i = 0; i < op.block.anim_count; ++i) out.push_back(op.block.anims[i].target);
        return out;
    }
};

TEST_F(ParameterPanelTest, ValueFieldsEditTheirComponentAndReachTheRuntimeArea) {
    struct Case {
        int32_t id;
        int row;
        int32_t x, dx;
        int offset;
        float want;  // the runtime value after the drag
    };
    const Case cases[] = {
        {7, 0, kFieldX + 64 + 32, 1024, 4, 1.0f},  // Camera Position.y, a float
        {7, 3, kFieldX + 16, 10, 28, 3.0f},        // Camera Id, a byte: 4 pixels a step
        {4, 3, kFieldX + 32, 8, 36, 3.0f},         // Multiply Count, 16 bits, from 1
    };
    for (const Case& c : cases) {
        document().reset();
        page = add_page();
        Operator* op = show(c.id);
        op->block.flags = 0;
        ui.drag(c.x, row_y(c.row), c.dx, 0);
        float got = 0;
        switch (op->block.layout[c.offset]) {
        case LC_FLOAT: got = runtime<float>(*op, c.offset); break;
        case LC_BYTE: got = runtime<uint8_t>(*op, c.offset); break;
        case LC_U16: got = runtime<uint16_t>(*op, c.offset); break;
        }
        EXPECT_EQ(got, c.want) << c.id << " row " << c.row;
        EXPECT_TRUE(op->block.flags & BLOCK_CHANGED);
    }
}

TEST_F(ParameterPanelTest, TheAButtonAnimatesTheFirstFourComponentsOnce) {
    Operator* camera = show(7);
    ui.click(kFieldX + 3 * 64 + 8, row_y(0));  // Position: x, y, z at 0, 4, 8
    ui.click(kFieldX + 3 * 64 + 8, row_y(0));
    EXPECT_EQ(targets(*camera), (std::vector<int>{0, 4, 8}));
    document().reset();
    page = add_page();
    Operator* light = show(8);
    ui.click(kFieldX + 4 * 32 + 8, row_y(2));  // Color: four bytes at 16..19
    EXPECT_EQ(targets(*light), (std::vector<int>{16, 17, 18, 19}));
}

// Animations list of a Camera with three entries: heading at y 193, entries from 209;
// each: target (64), channel (32), amplitude (64), "R" (16).
TEST_F(ParameterPanelTest, TheAnimationListEditsAndRemovesEntries) {
    Operator* camera = show(7);
    for (int target : {0, 4, 8}) ASSERT_TRUE(add_animation(*camera, target));
    ui.frame();
    const int32_t entry_y[] = {209 + 8, 225 + 8, 241 + 8};
    ui.drag(kFieldX + 16, entry_y[2], 20, 0);  // channel of the third: 5 steps of 4 pixels
    ui.drag(kFieldX + 32 + 32, entry_y[0], -1024, 0);  // amplitude of the first: 1.0 -> 0
    ui.click(kFieldX + 96 + 8, entry_y[1]);            // "R" on the second
    EXPECT_EQ(targets(*camera), (std::vector<int>{0, 8}));
    EXPECT_EQ(camera->block.anims[1].channel, 5);
    EXPECT_EQ(camera->block.anims[0].amplitude_code, 0u);
    EXPECT_EQ(camera->block.anims[0].amplitude, 0.0f);
    EXPECT_EQ(camera->block.anims[1].amplitude, 1.0f);
}

TEST_F(ParameterPanelTest, EditedValuesBecomeTheAnimationBases) {
    Operator* camera = show(7);
    ASSERT_TRUE(add_animation(*camera, 0));
    ui.drag(kFieldX + 32, row_y(0), 1024 + 512, 0);  // Position.x to 1.5
    EXPECT_EQ(camera->block.anims[0].base, 1.5f);
}

TEST_F(ParameterPanelTest, ChoicesToggleOrOpenTheList) {
    Operator* model = show(5);  // Animated: No / Yes on bit 0
    ui.click(kFieldX + 64, row_y(0));
    EXPECT_EQ(model->values[0] & 1, 1);
    EXPECT_EQ(runtime<uint8_t>(*model, 0) & 1, 1);
    document().reset();
    page = add_page();
    Operator* camera = show(7);  // Mode has three choices
    ui.click(kFieldX + 64, row_y(4));
    ui.frame();
    UiPanel* select = ui_find_panel("Select");
    ASSERT_NE(select, nullptr);
    EXPECT_FALSE(select->hidden);
    EXPECT_EQ(select->user_data, camera);
}

// MatPass: tab buttons from x 800, 32 wide (Gen, Tex, VS, PS, Z+S); the selected tab's
// rows start at y 129. Under "Gen" the first is the byte "Pass".
TEST_F(ParameterPanelTest, TabsShowTheRowsOfTheSelectedTab) {
    Operator* pass = show(1282);
    const int pass_offset = [&] {
        for (const ParamDescriptor* r = pass->descriptors; r->type != PT_END; ++r)
            if (std::strcmp(r->label, "Pass") == 0) return r->edit_offset;
        return -1;
    }();
    ASSERT_GE(pass_offset, 0);
    struct Case {
        int tab;
        int pass_after;  // the first row's field dragged 8 pixels
    };
    const Case cases[] = {{2, 0}, {0, 2}, {4, 2}, {0, 4}};
    for (const Case& c : cases) {
        ui.click(kFieldX + 32 * c.tab + 16, row_y(0));
        EXPECT_EQ(editor::selected_tab(pass->type), c.tab);
        ui.drag(kFieldX + 16, row_y(2), 8, 0);
        EXPECT_EQ(pass->values[pass_offset], c.pass_after) << c.tab;
    }
}

// Text: rows Height .. Quality, then "Font name" (y 241) and "Text" (y 257), each with
// "Edit" (x 800) and "Compile" (x 864).
TEST_F(ParameterPanelTest, TextRowsOpenTheEditorAndCompile) {
    Operator* text = show(524);
    const ParamDescriptor* row = text->descriptors;
    while (row->type != PT_END && !(row->type == PT_TEXT && std::strcmp(row->label, "Text") == 0)) ++row;
    ASSERT_EQ(row->type, PT_TEXT);
    ui.click(kFieldX + 32, row_y(10));
    UiPanel* editor = ui_find_panel("TextEdit");
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->user_data, row_text(*text, *row));
    EXPECT_EQ(editor->data, text);
    row_text(*text, *row)->lines = {"hello", "world"};
    text->block.flags = 0;
    ui.click(kFieldX + 96, row_y(10));
    ASSERT_NE(row_compiled(*text, *row), nullptr);
    EXPECT_STREQ(static_cast<const char*>(row_compiled(*text, *row)), "hello\nworld");
    EXPECT_TRUE(text->block.flags & BLOCK_CHANGED);
}

TEST_F(ParameterPanelTest, ALoadFollowsTheNameTypedIntoIt) {
    Operator* flat = put(513, 0, 0);
    flat->set_name("base");
    Operator* load = show(-1, 10, 0);
    EXPECT_EQ(load->state, STATE_INVALID);
    ui.click(kFieldX + 64, kParamsTop + 16 + 8);
    ui.type("base");
    ui.key(window::VK_RETURN);
    ui.frame();
    EXPECT_STREQ(load->name, "base");
    EXPECT_EQ(load->state, STATE_VALID);
    ASSERT_EQ(load->input_count, 1);
    EXPECT_EQ(load->inputs[0], flat);
}

// "Compile" says "compiled", or shows the compiler's message with the line it stopped at
// on a red ground in the text editor and the cursor on it; OpEdit marks the Engine.
TEST_F(ParameterPanelTest, CompileSaysCompiledOrMarksTheLineOfTheError) {
    Operator* engine = show(0x0601);
    const ParamDescriptor* row = engine->descriptors;
    while (row->type != PT_END && row->type != PT_TEXT) ++row;
    TextDoc& doc = *row_text(*engine, *row);
    doc.lines = {"()", "x = 1;", "y = nope + 1;", "return x;"};
    ui.click(kFieldX + 10, row_y(0));   // "Edit"
    ui.click(kFieldX + 74, row_y(0));   // "Compile"
    EXPECT_EQ(editor::state().status, "ERROR: NOPE undefined");
    EXPECT_EQ(text_error().doc, &doc);
    EXPECT_EQ(text_error().line, 2);
    EXPECT_EQ(doc.line, 2);
    EXPECT_EQ(doc.column, 0);
    OperatorDisplay d;
    engine->describe(d);
    EXPECT_EQ(d.flags & 2, 2u);
    EXPECT_EQ(editor::operator_notes(*engine),
              (std::vector<std::string>{"Not valid: no inputs; at least 1 expected", "The script does not compile"}));
    ui.frame();
    EXPECT_FALSE(ui_test::fills_of(device, 0xFFA00000).empty());  // the line's ground

    doc.lines[2] = "y = 2;";
    ui.click(kFieldX + 74, row_y(0));
    EXPECT_EQ(editor::state().status, "compiled");
    EXPECT_EQ(text_error().doc, nullptr);
    engine->describe(d);
    EXPECT_EQ(d.flags & 2, 0u);
    ui.frame();
    EXPECT_TRUE(ui_test::fills_of(device, 0xFFA00000).empty());
}

// Under the rows: why an operator is not valid, and a Model whose mesh is animated but is
// not rebuilt every frame.
TEST_F(ParameterPanelTest, NotesSayWhyAndWhatIsMissing) {
    Operator* blur = show(521);
    EXPECT_EQ(editor::operator_notes(*blur), std::vector<std::string>{"Not valid: no inputs; exactly 1 expected"});
    // Drawn below the panel's last row, the Blur's Amount... rows.
    EXPECT_GT(ui_test::glyphs_in(device, 0xFFFFFFFF, kParamsLeft, row_y(3), kParamsLeft + 240, row_y(12)), 20u);

    Operator* plane = put(769, 10, 0);
    Operator* model = put(0x0005, 10, 1);
    relink_document();
    ASSERT_EQ(model->state, STATE_VALID);
    EXPECT_TRUE(editor::operator_notes(*model).empty());
    ASSERT_TRUE(add_animation(*plane, 0));
    EXPECT_EQ(editor::operator_notes(*model),
              std::vector<std::string>{"The mesh is animated: set Animated to Yes to see it move"});
    model->values[0] = 1;  // "Animated" = "Yes"
    sync_parameters(*model);
    EXPECT_TRUE(editor::operator_notes(*model).empty());
    EXPECT_TRUE(editor::operator_notes(*plane).empty());
}

TEST_F(ParameterPanelTest, NamingASecondOperatorAfterAGlobalNameSaysWhichIsUsed) {
    put(513, 0, 0)->set_name(":tex");
    show(513, 10, 4);
    ui.click(kFieldX + 64, kParamsTop + 16 + 8);
    ui.type(":tex");
    ui.key(window::VK_RETURN);
    ui.frame();
    EXPECT_EQ(editor::state().status, "2 operators are named ':tex'; the one on page 0 \"unnamed\" at 10,4 is used");
}

TEST_F(ParameterPanelTest, WithoutAnOperatorThePanelSaysSo) {
    Operator* flat = show(513);
    page->remove_operator(flat);
    ui.frame();
    UiPanel* params = ui_find_panel("OpParams");
    EXPECT_EQ(params->user_data, nullptr);
    EXPECT_GT(ui_test::glyphs_in(device, 0xFFFFFFFF, kParamsLeft, kParamsTop, kParamsLeft + 128, kParamsTop + 16), 5u);
}

// The longest choice list of any operator type ("Tex 0" of a material pass and its kin)
// fits in the "Select" popup: its last value is picked with the mouse.
TEST_F(ParameterPanelTest, TheLastValueOfTheLongestChoiceListIsPickedByMouse) {
    const ParamDescriptor* longest = nullptr;
    int longest_count = 0;
    for (const OperatorType& t : operator_types())
        for (const ParamDescriptor* r = t.descriptors; r && r->type != PT_END; ++r) {
            int n = 0;
            while (r->type == PT_CHOICE && r->choices && r->choices[n].label) ++n;
            if (n > longest_count) longest = r, longest_count = n;
        }
    ASSERT_NE(longest, nullptr);
    EXPECT_GE(longest_count, 16) << "a list longer than one column";
    uint8_t byte = 0;
    int owner = 0;
    ui_test::Probe probe;
    probe.body = [&] { ui_choice(&byte, &owner, longest); };
    ui_open_panel(&probe, ui_test::probe_body, "Chooser", nullptr, nullptr);
    ui.frame();
    ui.click(120, 125);  // the choice button of "Chooser" at (100, 100)
    const UiPanel* select = ui_find_panel("Select");
    ASSERT_NE(select, nullptr);
    const int rows = (select->height - 18) / 16 - 1;
    const int last = longest_count - 1;
    const int32_t x = select->x + 1 + 128 * (last / rows) + 64, y = select->y + 17 + 16 * (1 + last % rows) + 8;
    EXPECT_LT(x, shell().screen_width);
    EXPECT_LT(y, select->y + select->height);
    ui.click(x, y);
    EXPECT_EQ(byte & longest->def, longest->choices[last].value & longest->def) << longest->choices[last].label;
}

}  // namespace
}  // namespace editor_test
