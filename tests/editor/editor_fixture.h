// The editor's panels on the recording device: an empty document with one page, the
// editor's hooks installed, and the places of the panels as their templates put them.
#pragma once
#include <memory>
#include <vector>

#include "document/linking.h"
#include "document/page.h"
#include "editor/editor_state.h"
#include "operators/registry.h"
#include "ui/ui_harness.h"

namespace editor_test {

// Client areas: (panel x + 1, panel y + 17).
constexpr int32_t kGridLeft = 33, kGridTop = 481;     // "OpEdit"
constexpr int32_t kMenuLeft = 609, kMenuTop = 49;     // "AddOp"
constexpr int32_t kListLeft = 513, kListTop = 49;     // "PageList"
constexpr int32_t kParamsLeft = 736, kParamsTop = 49; // "OpParams"

// The centre of a grid cell on screen (no scrolling).
constexpr int32_t cell_x(int32_t cx) { return kGridLeft + 16 * cx + 8; }
constexpr int32_t cell_y(int32_t cy) { return kGridTop + 16 * cy + 8; }

struct Box {
    int32_t x, y, width;
    bool operator==(const Box&) const = default;
};

class EditorTest : public ::testing::Test {
protected:
    gfx::RecordingDevice device;
    ui_test::UiHarness ui{device};
    OperatorPage* page = nullptr;

    void SetUp() override { page = add_page(); }

    Operator* put(int32_t id, int32_t x, int32_t y, int32_t width = 4, bool selected = false) {
        Operator* op = page->add(std::unique_ptr<Operator>(create_operator(id)));
        op->x = x;
        op->y = y;
        op->width = width;
        op->selected = selected;
        relink_document();
        return op;
    }
    std::vector<Box> boxes() const {
        std::vector<Box> out;
        for (const auto& op : page->operators) out.push_back({op->x, op->y, op->width});
        return out;
    }
    std::vector<bool> selection() const {
        std::vector<bool> out;
        for (const auto& op : page->operators) out.push_back(op->selected);
        return out;
    }
    editor::PageView& view() { return editor::page_view(*page); }
};

}  // namespace editor_test
