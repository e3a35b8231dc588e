// The start-up options dialog: a small window built from a static table of option rows
// (a label, check boxes, a drop-down list) with "Start" and "Exit".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct OptionRow {
    int32_t kind;         // 1 label, 2 check box, 3 drop-down list with a label, 0 end
    const char* key;      // names the setting; not shown
    void* value;          // bool for kind 2, int32_t index for kind 3
    const char* text;
    const char* items;    // kind 3: zero-terminated entries ended by an empty one
    int32_t control_id;   // 100 + the row's position
};

// The table over the shell's start-up settings, ended by a row of kind 0.
const OptionRow* option_rows();

enum DialogResult : int32_t { kDialogOpen = 0, kDialogStart = 1, kDialogExit = 2, kDialogClosed = 3 };
constexpr int32_t kStartButtonId = 201;
constexpr int32_t kExitButtonId = 202;
constexpr int32_t kDialogWidth = 240;
constexpr int32_t kDialogHeight = 300;

struct DialogControl {
    enum Type { Static, CheckBox, DropDown, Button };
    Type type;
    int32_t id;  // 0 for static texts
    int32_t x, y, w, h;
    std::string text;
    bool title_font = false;
    bool default_button = false;
    const OptionRow* row = nullptr;
    std::vector<std::string> items;  // drop-down entries, leading space removed
};

// The controls of the window, in creation order, at their positions.
std::vector<DialogControl> build_dialog_controls();

// A command from control `id`: a check box toggles its setting; a drop-down stores
// `selection`; "Start" and "Exit" end the dialog. Returns the dialog result after it.
int32_t dialog_command(int32_t id, int32_t selection, int32_t result);

// Drop-down entries of a row (leading space of each entry not shown).
std::vector<std::string> option_items(const OptionRow& row);

// Runs the dialog until it ends, sets the screen size from the resolution and returns
// whether the user pressed "Start".
bool run_options_dialog();
