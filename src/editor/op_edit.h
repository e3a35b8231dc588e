// "OpEdit": the grid of one page (user data: the page). A press puts the insertion
// cursor; a press on an operator selects it for the parameter panel and drags it (its
// last 8 pixels, or with W held, resize it); a press on empty grid draws a rubber band
// that selects what it meets. Keys: Delete removes the selection, 1-4 and A open the add
// menu, C copies, X cuts, V pastes at the cursor, D/E/F/R set the width to 8/2/12/4, S
// over an operator plays it in the preview.
#pragma once

namespace editor {

void op_edit_panel(void* page, int mode, int unused);

}  // namespace editor
