#include "ui/ui_choice.h"

#include "ui/ui_panel.h"
#include "ui/ui_widgets.h"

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
        ui_open_panel(owner, ui_select_panel, "Select", value, descriptor);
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
    for (int i = 0; d->choices && d->choices[i].label; ++i) {
        const ChoiceItem& c = d->choices[i];
        if (ui_button(c.label, kWide | (&c == current ? UI_PRESSED : 0u)))
            set_choice(*value, c.value, d->def);
        ui_new_line();
    }
}
