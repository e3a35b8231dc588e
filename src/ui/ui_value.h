// Value fields: a small dark box that changes its value when dragged with the left button
// and turns into a one-line text editor when clicked. Fields do not know what they edit:
// an adapter formats, parses and drags the stored value (ui/value_adapters.h). One field
// at a time is in text-edit mode; the edit state is shared by all fields of all panels.
//
// A click opens the field for typing; Enter commits and keeps it open with the parsed
// value shown again; a press anywhere else in a focused panel commits and closes it; a
// field that is no longer drawn leaves edit mode without committing.
#pragma once
#include "ui/ui_state.h"

// A value field at the layout cursor; true when the stored value changed.
bool ui_value(void* data, UiValueAdapter adapter);

// Hooks of the frame (ui_draw_frame): at its start the line-editing keys go to the edited
// field; a press in the focused panel ends editing; at its end a field that was not drawn
// leaves edit mode.
void ui_edit_frame_start();
void ui_edit_end_on_press();
void ui_edit_frame_end();
