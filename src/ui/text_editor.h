// The "TextEdit" panel: a small full-panel editor of a TextDoc in the fixed-pitch font,
// 8 x 12 pixels per character cell. The parameter panel opens it with
// ui_open_panel(doc, text_editor_panel, "TextEdit", operator, nullptr), so that
// ui_forget(operator) empties it when the operator goes away.
#pragma once
#include "document/text_doc.h"

#include <cstdint>
#include <string>

constexpr int32_t kTextCellWidth = 8, kTextCellHeight = 12;

// Restores the invariants the editor relies on: at least one line, the cursor's line in
// the list, the column the desired column clamped to the line.
void text_clamp_cursor(TextDoc& doc);
// One key (virtual-key code) and character of a frame: navigation first, then the
// character (printable 32..126, only with a key-down), then Enter, Delete or Backspace.
void text_edit_keys(TextDoc& doc, uint32_t key, uint32_t character);

// A compile error shown in the editor of its document: the line the compiler stopped at
// (-1: none) on a red ground, and the compiler's message under the text. The parameter
// panel's "Compile" sets it and clears it again when the text compiles.
struct TextError {
    const TextDoc* doc = nullptr;
    int32_t line = -1;
    std::string message;
};
TextError& text_error();

// The panel's body (user_data = the TextDoc).
void text_editor_panel(void* doc, int mode, int unused);
