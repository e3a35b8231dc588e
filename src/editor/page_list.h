// "PageList": the document's pages (user data: the selected page, or none). Add appends
// a page "unnamed" (up to 128), Remove destroys the selected one with its operators, Move
// up / Move down reorder it, a name field renames it, and a button per page selects it
// and opens its grid in "OpEdit". At most one of these acts per frame.
//
// Open it with ui_open_panel(nullptr, editor::page_list_panel, "PageList", nullptr, nullptr).
#pragma once

namespace editor {

void page_list_panel(void* selected_page, int mode, int unused);

}  // namespace editor
