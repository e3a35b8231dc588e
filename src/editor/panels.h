// The page editor's panels as the editor state reaches them: the parameter panel opened
// by select_operator, the add menu opened by open_add_menu, and what the panels forget
// when the document removes an operator or a page.
#pragma once

namespace editor {

// Fills panel_hooks(); install_editor calls it.
void install_panels();

}  // namespace editor
