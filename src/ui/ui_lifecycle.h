// The interface toolkit's process-wide state as one piece: the panels, widget input and
// draw batch, and the two fonts (their atlases live on the device, so they go before it).
#pragma once

// Panels and input fresh, no fonts yet (they are made on first use).
void ui_layer_start();
// The fonts and the batch's device objects released; panels and input fresh.
void ui_layer_stop();
// The same as stop: nothing of the toolkit is installed elsewhere.
void ui_layer_reset();
