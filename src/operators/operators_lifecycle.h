// The operators layer's process-wide state as one piece: the factory and category seams
// it fills in for the document, the engine functions scripts call, and the working state
// of the families (render lists and matrix stack, material and engine state, the texture
// size, scratch images and cache, the mesh scratch). Rendering on a device is begun and
// ended here too, so that every program does it the same way.
#pragma once

namespace gfx { class Device; }

// Seams and engine functions installed; state fresh. The script layer is started.
void operators_layer_start();
// Ends rendering (every device object released), empties the document, drops the seams.
void operators_layer_stop();
// Empties the document; the families' state fresh, the texture size the default. The seams
// and the render host stay.
void operators_layer_reset();

// The renderer draws on device from now on, from fresh render, material and engine state;
// every other render host field is unset.
void begin_rendering(gfx::Device& device);
// Everything made on the device goes, the document's operators with it, before the device
// does; the render host is detached.
void end_rendering();
