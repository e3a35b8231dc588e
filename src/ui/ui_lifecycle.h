// The interface toolkit's process-wide state as one piece: the panels, widget input and
// draw batch, the two fonts (their atlases live on the device, so they go before it), and
// the frame and value-field hooks the editor fills in (and drops in its stop).
#pragma once

// Panels and input fresh, no fonts yet (they are made on first use), no hooks installed.
void ui_layer_start();
// The fonts and the batch's device objects released; panels and input fresh.
void ui_layer_stop();
// The same as stop.
void ui_layer_reset();
