// Value fields: a small dark box that changes its value when dragged with the left button
// and turns into a one-line text editor when clicked. Fields do not know what they edit:
// an adapter formats, parses and drags the stored value (ui/value_adapters.h). One field
// at a time is in text-edit mode; the edit state is shared by all fields of all panels.
//
// A click opens the field for typing with its whole text selected, so that typing
// replaces it (Home, End and the arrow keys move inside it instead). Enter commits and
// closes it, and so does a press anywhere else in a focused panel; Escape closes it and
// keeps the stored value; a field that is no longer drawn leaves edit mode without
// committing. A text that says no value keeps the value, and the field says so.
#pragma once
#include "ui/ui_state.h"

#include <string>

// Where the toolkit tells the author something (the editor's status line); unset, nowhere.
struct UiHooks {
    void (*report)(const std::string& message) = nullptr;
};
UiHooks& ui_hooks();

// A value field at the layout cursor; true when the stored value changed.
bool ui_value(void* data, UiValueAdapter adapter);

// Hooks of the frame (ui_draw_frame): at its start the line-editing keys go to the edited
// field; a press in the focused panel ends editing; at its end a field that was not drawn
// leaves edit mode.
// Leaves text editing without taking the typed text: the field shows its stored value again
// and keys go back to the panel under the mouse.
void ui_edit_cancel();
void ui_edit_frame_start();
void ui_edit_end_on_press();
void ui_edit_frame_end();
