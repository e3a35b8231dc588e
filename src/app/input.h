// The main window's message handling: stores keys and characters, tracks the window
// origin, and captures the mouse while any button is held so that a drag can run for
// any distance: the cursor hides at the screen centre, motion accumulates in
// mouse_dx/mouse_dy, and the cursor comes back at the frozen position on the last release.
#pragma once
#include "platform/window/window.h"

#include <array>
#include <utility>

// What the capture rules do to the system cursor; the window layer in the program, a
// recorder in tests.
//
// The window answers each placement of the cursor with a move to where it went. Input
// that waited behind a slow frame can meet that answer after the cursor was placed
// again (a release put it back, a new press took it to the centre): such a stale move
// says nothing about the mouse, and taken as one it would move a pending click or drag.
class CursorControl {
public:
    virtual ~CursorControl() = default;
    virtual void place(int32_t screen_x, int32_t screen_y) = 0;
    virtual void show(bool visible) = 0;

    // Client coordinates of a placement, and whether a move to (x, y) answers a placement
    // that a newer one has overtaken.
    void placed(int32_t x, int32_t y);
    bool stale_move(int32_t x, int32_t y);

private:
    static constexpr int kKept = 8;  // placements not yet answered; the oldest go first
    std::array<std::pair<int32_t, int32_t>, kKept> placements_{};
    int count_ = 0;
};

// Handles one message of the main window. Returns true when the message asks the
// program to end (the close request destroys the window, which ends the loop).
bool main_window_message(const window::Message& m, CursorControl& cursor);

void mouse_press(uint32_t bit, CursorControl& cursor);
void mouse_release(uint32_t bit, CursorControl& cursor);
