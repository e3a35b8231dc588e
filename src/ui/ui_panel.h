// The panel manager of the immediate-mode toolkit. Panels are movable (left-drag on the
// title bar), resizable (right-drag), scrollable (middle-drag) windows whose bodies are
// drawn every frame by a callback; Escape hides the focused panel and touching the screen
// border inside a hidden panel's rectangle brings it back. Tab hides the interface and
// shows the "Render" panel's body on the whole screen.
//
// While a button is held the shell freezes the cursor and accumulates motion in
// mouse_dx/mouse_dy: the panel and widget under the frozen position stay hot for the
// whole drag, and whichever is hot consumes the motion.
#pragma once
#include "ui/ui_state.h"

#include <cstdint>

// A newly opened panel's rectangle and function key, by name prefix.
struct UiPanelTemplate {
    const char* name;  // null: the default row
    int32_t x, y, width, height;
    uint32_t key;      // virtual key, 0 = none
};
const UiPanelTemplate& ui_panel_template(const char* name);

// Draws every panel for this frame; called by the shell between BeginScene and EndScene.
void ui_draw_frame();

// What the program above the toolkit does in every frame before any panel sees the
// frame's input (the editor's undo keys and the end of its undo steps). A key it takes it
// sets to 0 in the shell state.
struct UiFrameHooks {
    void (*frame_start)() = nullptr;
};
UiFrameHooks& ui_frame_hooks();

// Opens the panel whose name starts with `name`, or creates it from its template (at the
// back of the list; ignored when 128 panels exist), sets its body and pointers and queues
// it to come to the front. Returns the panel, or null.
UiPanel* ui_open_panel(void* user_data, UiPanelBody callback, const char* name, void* data,
                       const void* descriptor);
// Queue a panel to come to the front and be shown at the end of this frame; at most 16
// per frame, further requests are ignored. By name: exact name.
void ui_raise_panel(UiPanel* panel);
void ui_raise_panel_by_name(const char* name);
// Hides a panel now, also when it was queued to come to the front (a panel opened to wait
// for its key).
void ui_hide_panel(UiPanel* panel);
// An object that panels refer to is going away: clears user_data, data and descriptor of
// every panel whose user_data or data is the pointer.
void ui_forget(const void* pointer);

// The panel of exactly this name, or null.
UiPanel* ui_find_panel(const char* name);
