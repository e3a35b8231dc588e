#include "editor/page_list.h"

#include <algorithm>
#include <utility>

#include "document/linking.h"
#include "document/page.h"
#include "editor/op_edit.h"
#include "ui/ui_panel.h"
#include "ui/ui_value.h"
#include "ui/ui_widgets.h"
#include "ui/value_adapters.h"

namespace editor {

namespace {

constexpr uint32_t kWide = 0x80, kHalf = 0x40;

// A button that acts only while nothing else has acted this frame; drawn as a label when
// it cannot act at all.
bool action(const char* text, bool enabled, bool& acted) {
    if (!enabled) {
        ui_label(text, kHalf);
        return false;
    }
    if (!ui_button(text, kHalf) || acted) return false;
    acted = true;
    return true;
}

void select_page(OperatorPage* page) {
    ui_open_panel(page, op_edit_panel, "OpEdit", nullptr, nullptr);
    ui_open_panel(page, page_list_panel, "PageList", nullptr, nullptr);
}

}  // namespace

void page_list_panel(void* user_data, int mode, int) {
    if (mode != 1 && mode != 2) return;
    auto& pages = document().pages;
    auto* selected = static_cast<OperatorPage*>(user_data);
    // By index: adding a page may move the list.
    const size_t at = size_t(std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.get() == selected; }) -
                             pages.begin());
    if (at == pages.size()) selected = nullptr;
    bool acted = false;

    ui_label("Page list", kWide);
    ui_new_line();
    ui_new_line();
    if (action("Add", int(pages.size()) < kMaxPages, acted)) add_page();
    if (action("Remove", selected, acted)) {
        remove_page(selected);  // the panels forget it (install_editor)
        relink_document();
        selected = nullptr;
    }
    ui_new_line();
    // The page order decides which page's global name a Load finds.
    if (action("Move up", selected && at > 0, acted)) {
        std::swap(pages[at], pages[at - 1]);
        relink_document();
    }
    if (action("Move down", selected && at + 1 < pages.size(), acted)) {
        std::swap(pages[at], pages[at + 1]);
        relink_document();
    }
    ui_new_line();
    if (!selected || acted)
        ui_label("No page selected", kWide);
    else
        ui_value(selected->name, value_name);
    ui_new_line();
    for (const auto& page : pages) {
        ui_new_line();
        if (ui_button(page->name, kWide | UI_SMALL | (page.get() == selected ? UI_PRESSED : 0u)) && !acted) {
            acted = true;
            select_page(page.get());
        }
    }
}

}  // namespace editor
