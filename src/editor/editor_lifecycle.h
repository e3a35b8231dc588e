// The editor's process-wide state as one piece: the main panel's settings and status, the
// previewed and edited operators, the pages' views, and the hooks it installs (the
// document's forget hooks).
#pragma once

namespace editor {

// Hooks installed; state fresh, no host links. The layers below are started.
void editor_layer_start();
// State fresh (the document is emptied first, so that the editor forgets every page);
// the editor's hooks (the document's, the panels' and the frame's) and the program's host
// links removed.
void editor_layer_stop();
// Empties the document; state fresh; hooks and host links stay.
void editor_layer_reset();

}  // namespace editor
