// The options dialog's interaction: mouse and keyboard on the controls of the table,
// kept apart from the window and the drawing so that it runs without a display.
#pragma once
#include "app/options_dialog.h"
#include "platform/window/window.h"

struct OptionsUi {
    std::vector<DialogControl> controls = build_dialog_controls();
    int32_t result = kDialogOpen;
    int focus = -1;         // index of the focused control, -1 none
    int pressed = -1;       // control under a held left button
    int open_list = -1;     // drop-down whose list is open
    int hot_item = -1;      // list entry under the mouse
    int32_t mouse_x = 0, mouse_y = 0;
    bool shift = false;     // for Shift+Tab; fed by the runner

    OptionsUi();
    void handle(const window::Message& m);

    // Geometry shared with the drawing.
    static constexpr int32_t kFieldHeight = 20;  // closed drop-down field
    static constexpr int32_t kItemHeight = 16;
    int32_t selected(const DialogControl& c) const;
    bool checked(const DialogControl& c) const;
    bool list_item_at(int list, int32_t x, int32_t y, int& item) const;

private:
    int control_at(int32_t x, int32_t y) const;
    bool interactive(int i) const;
    void move_focus(int step);
    void activate(int i);
    void select(int list, int item);
    void key(uint32_t vk);
    void button_down(int32_t x, int32_t y);
    void button_up(int32_t x, int32_t y);
};
