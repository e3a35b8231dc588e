#include "ui/ui_choice.h"

#include "ui/ui_panel.h"
#include "ui/ui_widgets.h"

#include "platform/shell/shell_state.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint32_t kWide = 0x80;  // 128 pixels

int choice_count(const ParamDescriptor& d) {
    int n = 0;
    while (d.choices && d.choices[n].label) ++n;
    return n;
}

const ChoiceItem* current_choice(uint8_t value, const ParamDescriptor& d) {
    for (int i = 0; d.choices && d.choices[i].label; ++i)
        if (d.choices[i].value == (value & d.def)) return &d.choices[i];
    return nullptr;
}

// The popup lists the choices in columns of as many rows as its height holds under the
// label row, so that every value is on screen however long the list.
int select_rows(int32_t client_height) { return std::max(1, client_height / 16 - 1); }

// A popup opened for a list: as wide as its columns, and moved left if that would run
// off the screen.
void fit_select_panel(UiPanel& p, int count) {
    const int rows = select_rows(p.height - 18);
    const int columns = std::max(1, (count + rows - 1) / rows);
    p.width = int32_t(kWide) * columns;
    p.x = std::max(0, std::min(p.x, shell().screen_width - 1 - p.width));
}

// Setting a choice keeps the bits outside the mask.
bool set_choice(uint8_t& value, uint32_t choice, uint32_t mask) {
    const uint8_t next = uint8_t((value & ~mask) | (choice & mask));
    const bool changed = next != value;
    value = next;
    return changed;
}

}  // namespace

bool ui_choice(uint8_t* value, void* owner, const ParamDescriptor* descriptor) {
    if (!value || !descriptor) return false;
    const ParamDescriptor& d = *descriptor;
    const ChoiceItem* current = current_choice(*value, d);
    char label[32];
    if (!current) std::snprintf(label, sizeof label, "Mode %02X", unsigned(*value & d.def));
    if (!ui_button(current ? current->label : label, kWide)) return false;
    const int n = choice_count(d);
    if (n > 2) {
        if (UiPanel* p = ui_open_panel(owner, ui_select_panel, "Select", value, descriptor))
            fit_select_panel(*p, n);
        return false;
    }
    const ChoiceItem* other = nullptr;
    for (int i = 0; i < n; ++i)
        if (&d.choices[i] != current) other = &d.choices[i];
    return other && set_choice(*value, other->value, d.def);
}

void ui_select_panel(void* owner, int mode, int) {
    if (mode != 1 && mode != 2) return;
    UiLayout& l = ui_state().layout;
    uint8_t* value = static_cast<uint8_t*>(l.data);
    const auto* d = static_cast<const ParamDescriptor*>(l.descriptor);
    if (!owner || !value || !d) {
        l.panel->hidden = true;
        return;
    }
    ui_label(d->label, kWide);
    ui_new_line();
    const ChoiceItem* current = current_choice(*value, *d);
    const int n = choice_count(*d);
    const int rows = select_rows(l.client_height);
    for (int row = 0; row < std::min(rows, n); ++row) {
        for (int i = row; i < n; i += rows) {
            const ChoiceItem& c = d->choices[i];
            if (ui_button(c.label, kWide | (&c == current ? UI_PRESSED : 0u)))
                set_choice(*value, c.value, d->def);
        }
        ui_new_line();
    }
}
