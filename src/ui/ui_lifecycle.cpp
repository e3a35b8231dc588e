/*
 * Starts, stops and resets the toolkit's global state (panels, draw batch, text error and fonts);
 * start also clears both sets of hooks.
 */
#include "ui/ui_lifecycle.h"

#include "platform/font/font_library.h"
#include "ui/ui_font.h"
#include "ui/text_editor.h"
#include "ui/ui_panel.h"
#include "ui/ui_state.h"
#include "ui/ui_value.h"

void ui_layer_start() {
    font::font_library();  // made before the fonts, so that it outlives them
    ui_layer_reset();
    ui_frame_hooks() = UiFrameHooks{};
    ui_hooks() = UiHooks{};
}

void ui_layer_stop() { ui_layer_reset(); }

void ui_layer_reset() {
    ui_state().reset();
    text_error() = TextError{};
    font::ui_fonts().reset();
}
