// "OpParams": the parameters and animations of one operator (user data: the operator).
// Every parameter row is drawn as its widget: value fields per component with an "A"
// button that animates the row, choice buttons, stage expressions, tab selectors and the
// rows of the selected tab, text rows with "Edit" (the "TextEdit" panel) and "Compile",
// and the spline editor. Edits reach the runtime area at once; the Animations list
// below edits each entry's channel and amplitude and removes it ("R").
#pragma once
#include <string>
#include <vector>

class Operator;

namespace editor {

// The panel's body: the operator's parameter panel; a Load relinks the document after it,
// since its name is what it refers to.
void params_panel(void* op, int mode, int unused);
// Draws the rows, copies the edits into the runtime area, recaptures the animation bases
// and draws the Animations list.
void parameter_panel(Operator& op);
// What the panel says under the rows: why the operator is not valid, that its script does
// not compile, that a Model's animated mesh needs "Animated".
std::vector<std::string> operator_notes(const Operator& op);

}  // namespace editor
