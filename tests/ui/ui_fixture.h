// A recording device with the harness, and a probe body that counts its calls and runs
// whatever widgets a test gives it.
#pragma once
#include "ui/ui_harness.h"

#include <functional>

namespace ui_test {

struct Probe {
    int calls = 0;
    int mode = 0;
    UiLayout layout;  // as the body saw it
    std::function<void()> body;
};

inline void probe_body(void* user_data, int mode, int) {
    auto* p = static_cast<Probe*>(user_data);
    ++p->calls;
    p->mode = mode;
    p->layout = ui_state().layout;
    if (p->body) p->body();
}

class UiTest : public ::testing::Test {
protected:
    gfx::RecordingDevice device;
    UiHarness ui{device};

    UiPanel* open(Probe& probe, const char* name) {
        return ui_open_panel(&probe, probe_body, name, nullptr, nullptr);
    }
    // The panel list's names, front to back.
    static std::vector<std::string> order() {
        std::vector<std::string> out;
        const UiState& s = ui_state();
        for (int32_t i = 0; i < s.panel_count; ++i) out.push_back(s.panels[size_t(i)]->name);
        return out;
    }
};

}  // namespace ui_test
