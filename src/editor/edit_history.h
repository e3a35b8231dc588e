// Undo and redo in the editor. The document keeps the history; the editor decides when a
// change has ended: in the first frame after input in which no mouse button is held and
// the text editor does not have the focus. So one drag, one committed value, one button or
// one text-editing session is one step, whatever it changed. Ctrl+Z undoes, Ctrl+Shift+Z
// and Ctrl+Y redo, and Ctrl+S saves, from any panel but the text editor; a value field
// open for typing closes without committing first.
#pragma once
#include <string>

namespace editor {

// Runs at the start of every frame of the panels, before they see its input.
void history_frame();
// A drag or a text-editing session is going on: a step ended now would split it.
bool change_in_progress();
// Ends the step in progress now (before saving, closing, loading); false when nothing
// changed. A non-empty label names the step in the status line.
bool history_step(const std::string& label = "");
// Undo and redo with the status line saying what; the parameter panel and the preview
// keep showing the operators at the same place.
void editor_undo();
void editor_redo();

}  // namespace editor
