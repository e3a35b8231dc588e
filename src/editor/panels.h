// The page editor's panels as the editor state reaches them: the parameter panel opened
// by select_operator, the add menu opened by open_add_menu, and what the panels forget
// when the document removes an operator or a page.
#pragma once

class Operator;
class OperatorPage;

namespace editor {

// Panels showing the operator (or the page and its operators) let go of it.
void panels_forget_operator(Operator* op);
void panels_forget_page(OperatorPage* page);
// Opens (or raises) the parameter panel on op.
void open_params_panel(Operator* op);
// Opens the add menu for the page, modal from the moment it opens.
void open_add_panel(OperatorPage& page);

}  // namespace editor
