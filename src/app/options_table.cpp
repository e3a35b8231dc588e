/*
 * Holds the static option table over the shell's start-up settings and turns it into dialog
 * controls and setting changes. Rows are laid out from y = 90, 18 apart, a drop-down row taking 8
 * more, with Start and Exit 18 below the last row. dialog_command finds rows by control id and
 * writes through their value pointers.
 */
#include "app/options_dialog.h"
#include "platform/shell/shell_state.h"

const OptionRow* option_rows() {
    StartupSettings& s = shell().settings;  // a global: its address never changes
    static const OptionRow rows[] = {
        {3, "resolution", &s.resolution, "Resolution:", " 800x600\0 1024x768\0 1280x1024\0", 100},
        {2, "vs_1_1", &s.vs_1_1, "Use vertex shader 1.1", nullptr, 101},
        {2, "no_vsync", &s.no_vsync, "Disable VSync", nullptr, 102},
        {2, "save_wav", &s.save_wav, "Render music to disk", nullptr, 103},
        {2, "load_wav", &s.load_wav, "Use music from disk", nullptr, 104},
        {0, nullptr, nullptr, nullptr, nullptr, 0},
    };
    return rows;
}

std::vector<std::string> option_items(const OptionRow& row) {
    std::vector<std::string> items;
    // Each entry ends at its zero, so the next starts one past it; the empty entry made by the
    // literal's own terminator stops the loop, and a null items gives none. For example, "
    // 800x600" becomes "800x600".
    for (const char* p = row.items; p && *p; p += std::char_traits<char>::length(p) + 1)
        items.emplace_back(*p == ' ' ? p + 1 : p);
    return items;
}

static DialogControl control(DialogControl::Type type, int32_t id, int32_t x, int32_t y,
                             int32_t w, int32_t h, const char* text) {
    DialogControl c{type, id, x, y, w, h, text, false, false, nullptr, {}};
    return c;
}

std::vector<DialogControl> build_dialog_controls() {
    std::vector<DialogControl> c;
    c.push_back(control(DialogControl::Static, 0, 15, 10, 200, 48, "T.A.L.M.E.R.A."));
    c.back().title_font = true;
    c.push_back(control(DialogControl::Static, 0, 15, 48, 200, 16, "Demo options"));
    int32_t y = 90;
    for (const OptionRow* row = option_rows(); row->kind != 0; ++row, y += 18) {
        switch (row->kind) {
        case 1: c.push_back(control(DialogControl::Static, 0, 20, y, 80, 16, row->text)); break;
        case 2:
            c.push_back(control(DialogControl::CheckBox, row->control_id, 20, y, 200, 16, row->text));
            c.back().row = row;
            break;
        case 3:
            // For the resolution row at y = 90 the label goes to 94 and the field to 90, and the
            // next row starts at 116.
            c.push_back(control(DialogControl::Static, 0, 20, y + 4, 80, 16, row->text));
            c.push_back(control(DialogControl::DropDown, row->control_id, 100, y, 120, 100, ""));
            c.back().row = row;
            c.back().items = option_items(*row);
            y += 8;
            break;
        }
    }
    c.push_back(control(DialogControl::Button, kStartButtonId, 20, y + 18, 100, 20, "Start"));
    c.back().default_button = true;
    c.push_back(control(DialogControl::Button, kExitButtonId, 120, y + 18, 100, 20, "Exit"));
    return c;
}

int32_t dialog_command(int32_t id, int32_t selection, int32_t result) {
    for (const OptionRow* row = option_rows(); row->kind != 0; ++row) {
        if (row->control_id != id) continue;
        // A check box toggles rather than taking a value, so a repeated command flips it back.
        if (row->kind == 2) *static_cast<bool*>(row->value) = !*static_cast<bool*>(row->value);
        if (row->kind == 3) *static_cast<int32_t*>(row->value) = selection;
    }
    if (id == kStartButtonId) return kDialogStart;
    if (id == kExitButtonId) return kDialogExit;
    return result;
}
