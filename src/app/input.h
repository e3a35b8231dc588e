// The main window's message handling: stores keys and characters, tracks the window
// origin, and captures the mouse while any button is held so that a drag can run for
// any distance: the cursor hides at the screen centre, motion accumulates in
// mouse_dx/mouse_dy, and the cursor comes back at the frozen position on the last release.
#pragma once
#include "platform/window/window.h"

// What the capture rules do to the system cursor; the window layer in the program, a
// recorder in tests.
class CursorControl {
public:
    virtual ~CursorControl() = default;
    virtual void place(int32_t screen_x, int32_t screen_y) = 0;
    virtual void show(bool visible) = 0;
};

// Handles one message of the main window. Returns true when the message asks the
// program to end (the close request destroys the window, which ends the loop).
bool main_window_message(const window::Message& m, CursorControl& cursor);

void mouse_press(uint32_t bit, CursorControl& cursor);
void mouse_release(uint32_t bit, CursorControl& cursor);
