// "AddOp": the add-operator menu of a page (user data: the page), opened by
// open_add_menu. It shows Load, Nop and Comment, then the family of the page's
// add_menu_mode (1 texture, 2 mesh, 3 scene, 4 material and engine). A button, or the
// letter after " - " in its label, appends a new operator at the page's insertion cursor;
// the keys 1-4 switch the family. The menu keeps the focus until any other key closes it
// (a letter closes it after adding); mouse presses leave it open.
#pragma once
#include <cstdint>
#include <span>

namespace editor {

// The ids the menu lists under a mode, in its order; 0 is an empty line.
std::span<const int16_t> add_menu_ids(int mode);

void add_menu_panel(void* page, int mode, int unused);

}  // namespace editor
