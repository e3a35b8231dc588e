/*
 * Draws the parameter panel of one operator by walking its descriptor table up to PT_END and
 * handing each row type to its own drawer. Tab and group rows filter the rows that follow: once a
 * tab row has run, a row under a group is drawn only when that group's number equals the selected
 * tab. After the rows, this frame's edits are synced into the runtime area, the animation bases
 * are recaptured, the Animations list is drawn, and the notes from operator_notes are wrapped to
 * the panel's width. params_panel draws only in modes 1 and 2.
 */
#include "editor/parameter_panel.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "document/animation.h"
#include "document/flt16.h"
#include "document/invalid_reason.h"
#include "document/linking.h"
#include "document/operator.h"
#include "document/page.h"
#include "document/text_compile.h"
#include "editor/editor_state.h"
#include "editor/spline_editor.h"
#include "operators/scene/scene_operators.h"
#include "script/compiler.h"
#include "ui/text_editor.h"
#include "ui/ui_choice.h"
#include "ui/ui_font.h"
#include "ui/ui_panel.h"
#include "ui/ui_value.h"
#include "ui/ui_widgets.h"
#include "ui/value_adapters.h"

namespace editor {

namespace {

constexpr uint32_t kWide = 0x80, kHalf = 0x40, kTab = 0x20, kSmall = 0x10;
constexpr int kAnimatedComponents = 4;

// PT_U32 and any other type fall through to the signed 32-bit adapter.
UiValueAdapter adapter_of(uint32_t type) {
    switch (type) {
    case PT_FLOAT: return value_f16;
    case PT_BYTE: return value_u8;
    case PT_U16: return value_u16;
    default: return value_s32;
    }
}

void header_row(Operator& op, const ParamDescriptor& row) {
    ui_label(row.label, kWide);
    ui_new_line();
    ui_label("Name", kHalf);
    // A ':' name another operator already bears: the status line says which one is used.
    if (ui_value(op.name, value_name))
        for (const NameClash& clash : global_name_clashes())
            if (clash.name == name_without_dot(op.name)) state().status = name_clash_text(clash);
    ui_new_line();
    ui_new_line();
}

// One button per tab name; the selected tab's value (the row's first tab + position) is
// the operator type's, kept by the editor.
uint8_t tab_row(Operator& op, const ParamDescriptor& row) {
    // The selected tab is keyed by op.type, so every operator of one type opens on the same tab.
    uint8_t& selected = selected_tab(op.type);
    ui_label("Page", kHalf);
    int i = 0;
    // The label holds the tab names packed one after another, each ending in a NUL, with an empty
    // name closing the list; with def 3, the first name gets value 3 and the second gets 4.
    for (const char* name = row.label; *name; name += std::strlen(name) + 1, ++i) {
        const uint8_t value = uint8_t(row.def + uint32_t(i));
        if (ui_button(name, kTab | (value == selected ? UI_PRESSED : 0u))) selected = value;
    }
    ui_new_line();
    ui_new_line();
    return selected;
}

void value_row(Operator& op, const ParamDescriptor& row) {
    ui_label(row.label, kHalf);
    const UiValueAdapter adapter = adapter_of(row.type);
    // Component i sits at edit_offset + i * edit_stride elements into op.values; for example,
    // count 3 with stride 2 edits offsets +0, +2 and +4.
    for (int i = 0; i < row.count; ++i) ui_value(op.values + row.edit_offset + i * row.edit_stride, adapter);
    // At most kAnimatedComponents (4) components are animated, each addressed by block_offset + i
    // * block_stride in the parameter block, a layout separate from the edit layout.
    if (ui_button("A", kSmall))
        for (int i = 0; i < std::min(row.count, kAnimatedComponents); ++i)
            add_animation(op, row.block_offset + i * row.block_stride);
    ui_new_line();
}

// "compiled" in the status line; or the compiler's message there and in the text editor,
// with the line it stopped at marked and the cursor on it.
void compile_and_report(Operator& op, const ParamDescriptor& row) {
    compile_text_row(op, row);
    TextDoc* doc = row_text(op, row);
    TextError& error = text_error();
    // Success is read from row_compiled after compiling, not from the compile call itself.
    if (row_compiled(op, row)) {
        state().status = "compiled";
        // Only an error recorded for this row's text is cleared; an error shown for another
        // document stays.
        if (error.doc == doc) error = TextError{};
        return;
    }
    error = TextError{doc, script_error_line(), script_error()};
    state().status = error.message;
    // The cursor moves only when the reported line lies inside the document; a negative or
    // past-the-end line leaves it where it is.
    if (doc && error.line >= 0 && error.line < int32_t(doc->lines.size())) {
        doc->line = error.line;
        doc->column = doc->desired_column = 0;
    }
}

void text_row(Operator& op, const ParamDescriptor& row) {
    ui_label(row.label, kHalf);
    if (ui_button("Edit", kHalf))
        if (TextDoc* doc = row_text(op, row)) ui_open_panel(doc, text_editor_panel, "TextEdit", &op, nullptr);
    if (text_compiler(row.text) && ui_button("Compile", kHalf)) compile_and_report(op, row);
    ui_new_line();
}

void draw_row(Operator& op, const ParamDescriptor& row) {
    switch (row.type) {
    case PT_CHOICE:
        ui_label(row.label, kHalf);
        ui_choice(op.values + row.edit_offset, &op, &row);
        ui_new_line();
        break;
    case PT_STAGE:
        ui_label(row.label, kHalf);
        ui_value(op.values + row.edit_offset, value_stage);
        ui_new_line();
        break;
    case PT_TEXT: text_row(op, row); break;
    case PT_SPLINE:
        // No spline editor is drawn when row_spline finds no spline.
        if (SplineWords* spline = row_spline(op, row)) spline_editor(*spline);
        break;
    case PT_FLOAT: case PT_BYTE: case PT_U16: case PT_U32: value_row(op, row); break;
    default: break;  // hidden, padding and reserved bytes
    }
}

void animation_list(Operator& op) {
    ParameterBlock& b = op.block;
    if (b.anim_count <= 0) return;
    ui_label("Animations", kWide);
    ui_new_line();
    // Removal waits until the loop ends so the indexes stay valid while drawing; if several R
    // buttons report a press, only the last one counts, and -1 means none.
    int removed = -1;
    for (int i = 0; i < b.anim_count; ++i) {
        AnimationEntry& e = b.anims[i];
        ui_label(target_text(op, e.target, true).c_str(), kHalf);
        ui_value(&e.channel, value_u8);
        // The amplitude is edited as its 16-bit float word, and amplitude is decoded again only
        // when the field reports a change, which keeps the two in step.
        if (ui_value(&e.amplitude_code, value_f16_word)) e.amplitude = flt16_decode(uint16_t(e.amplitude_code));
        if (ui_button("R", kSmall)) removed = i;
        ui_new_line();
    }
    remove_animation(b, removed);
}

// Text in lines of labels as wide as the panel's rows, broken between words.
void wrapped_text(const std::string& text) {
    // The text is kept 8 pixels narrower than the 0xF0 label.
    constexpr int kLineWidth = 0xF0, kTextWidth = kLineWidth - 8;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.size();
        // end steps back to the previous space until the piece fits; when no space lies past
        // start, the too-wide piece is kept whole rather than split inside a word.
        while (font::interface_font().text_width(text.data() + start, end - start) > kTextWidth) {
            const size_t space = text.rfind(' ', end - 1);
            if (space == std::string::npos || space <= start) break;
            end = space;
        }
        ui_label(text.substr(start, end - start).c_str(), kLineWidth);
        ui_new_line();
        // The spaces between lines are skipped; text ending in spaces stops here.
        start = text.find_first_not_of(' ', end);
        if (start == std::string::npos) break;
    }
}

// Whether anything among op's inputs, or theirs, is animated (each operator looked at
// once: inputs are shared).
bool inputs_animated(const Operator& op) {
    // seen is seeded with the direct inputs, so an input shared by several operators is pushed
    // only once; the walk is depth-first from the vector's back.
    std::vector<const Operator*> todo(op.inputs, op.inputs + op.input_count);
    std::unordered_set<const Operator*> seen(todo.begin(), todo.end());
    while (!todo.empty()) {
        const Operator& in = *todo.back();
        todo.pop_back();
        if (in.block.anim_count > 0) return true;
        for (int i = 0; i < in.input_count; ++i)
            if (seen.insert(in.inputs[i]).second) todo.push_back(in.inputs[i]);
    }
    return false;
}

}  // namespace

std::vector<std::string> operator_notes(const Operator& op) {
    std::vector<std::string> notes;
    if (op.state != STATE_VALID) notes.push_back("Not valid: " + invalid_reason(op));
    if (failing_script_row(op)) notes.push_back("The script does not compile");
    // The note applies only to a valid Model whose flags bit 0 is clear and whose inputs, at any
    // depth, carry an animation.
    if (op.block.type_code == kModelTypeCode && op.state == STATE_VALID &&
        !(params<ModelParams>(op.block).flags & 1) && inputs_animated(op))
        notes.push_back("The mesh is animated: set Animated to Yes to see it move");
    return notes;
}

void parameter_panel(Operator& op) {
    if (!op.descriptors) {
        ui_label("No parameters", kWide);
        return;
    }
    bool has_tabs = false;
    int tab = 0, group = -1;
    for (const ParamDescriptor* row = op.descriptors; row->type != PT_END; ++row) {
        if (row->type == PT_HEADER) {
            header_row(op, *row);
        } else if (row->type == PT_TABS) {
            tab = tab_row(op, *row);
            has_tabs = true;
        } else if (row->type == PT_GROUP) {
            group = int(row->def);
        } else if (!has_tabs || group < 0 || group == tab) {
            draw_row(op, *row);
        }
    }
    ui_new_line();
    // Syncing comes after drawing so this frame's edits reach the runtime area before the bases
    // are captured from it.
    sync_parameters(op);
    capture_bases(op.block);
    animation_list(op);
    for (const std::string& note : operator_notes(op)) wrapped_text(note);
}

void params_panel(void* user_data, int mode, int) {
    if (mode != 1 && mode != 2) return;
    auto* op = static_cast<Operator*>(user_data);
    if (!op) {
        ui_label("No operator", kWide);
        return;
    }
    parameter_panel(*op);
    if (op->kind & KIND_LOAD) relink_document();
}

}  // namespace editor
