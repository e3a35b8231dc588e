// Everything the toolkit keeps between calls, in one place: the panel list (front to
// back), the raise queue, the layout of the panel being drawn, the input its widgets see,
// the text-edit state shared by all value fields, and the drawing queue.
#pragma once
#include "ui/ui_batch.h"

#include <array>
#include <cstdint>
#include <string>

// Draws a panel's body: mode 1 when the panel has the focus, 2 when not.
using UiPanelBody = void (*)(void* user_data, int mode, int unused);

struct UiPanel {
    char name[64] = {};
    int32_t x = 0, y = 0, width = 0, height = 0;  // the title bar is the top 16 pixels
    int32_t scroll_x = 0, scroll_y = 0;           // never negative
    int32_t content_width = 0, content_height = 0;
    bool hidden = false;
    bool on_top = false;  // drawn after all other panels
    bool modal = false;   // with on_top: takes the focus wherever the mouse is
    void* user_data = nullptr;
    UiPanelBody callback = nullptr;
    void* data = nullptr;
    const void* descriptor = nullptr;
};

// The input widgets see: the focused panel's real mouse below its title bar, else none.
struct UiInput {
    int32_t mouse_x = -100, mouse_y = -100;
    uint32_t buttons = 0;  // held: 1 left, 2 right, 4 middle
    uint32_t pressed = 0;  // new presses
};

// Valid while one panel's body is drawn.
struct UiLayout {
    int32_t x = 0, y = 0;
    int32_t line_x = 0;
    int32_t row_height = 0;
    int32_t widest = 0;
    int32_t origin_x = 0, origin_y = 0;
    int32_t max_x = 0, max_y = 0;
    int32_t grab_dx = 0;  // drag grabbed by a label, applied by the row's value fields
    int32_t client_left = 0, client_top = 0, client_width = 0, client_height = 0;
    UiPanel* panel = nullptr;
    void* data = nullptr;
    const void* descriptor = nullptr;
};

// Formats, parses and drags a stored value for ui_value (operations below). Parsing
// returns 1 when the value changed, 0 when not, and UI_NOT_PARSED when the text says no
// value of the field's kind (the value stays).
using UiValueAdapter = int (*)(void* data, int operation, char* text);
enum UiValueOperation { UI_DRAG = 1, UI_FORMAT = 2, UI_PARSE = 3, UI_WIDTH = 4 };
constexpr int UI_NOT_PARSED = -1;
constexpr int kUiEditCapacity = 1024;

// A value field is known by its stored value and its adapter.
struct UiFieldId {
    const void* data = nullptr;
    UiValueAdapter adapter = nullptr;
    bool operator==(const UiFieldId&) const = default;
    explicit operator bool() const { return data != nullptr; }
};

struct UiEditState {
    UiFieldId pending;  // the value field last pressed
    UiFieldId edited;   // the field in text-edit mode
    bool finish = false;
    char text[kUiEditCapacity] = {};
    int32_t cursor = 0, length = 0;
    bool all_selected = false;  // the whole text, as a click leaves it: typing replaces it
    bool drawn = false;  // the edited field was drawn this frame
};

// A text shown whole over everything else at the end of the frame (a message label's
// text that its label cuts, while the mouse is on the label).
struct UiTip {
    std::string text;
    int32_t x = 0, y = 0, width = 0;
};

constexpr int kUiMaxPanels = 128;
constexpr int kUiMaxRaises = 16;

struct UiState {
    std::array<UiPanel, kUiMaxPanels> storage{};
    std::array<UiPanel*, kUiMaxPanels> panels{};  // front to back
    int32_t panel_count = 0;
    std::array<UiPanel*, kUiMaxRaises> raise_queue{};
    int32_t raise_count = 0;
    bool visible = true;                 // Tab hides every panel but "Render"
    UiPanel* focused = nullptr;
    UiPanel* last_focused = nullptr;     // while the interface was last visible
    UiLayout layout;
    UiInput input;
    UiEditState edit;
    UiTip tip;
    UiBatch batch;

    void reset();
};

UiState& ui_state();
