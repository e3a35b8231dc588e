// The script layer's process-wide state as one piece: the compiler's tables and message,
// the C translation's output, the runtime (random seed, cached Gauss value) and the code
// the machine holds. Starting it makes the script compilers those of the document's
// EngineCode and Layer2DCode rows.
#pragma once

// Compilers installed; compiler, translation and runtime fresh; no engine function set (the
// operators install them). The document layer is started.
void script_layer_start();
// Empties the document first, so that every compiled row's code goes back to the machine
// while it exists; then the compilers go and the machine's code is dropped.
void script_layer_stop();
// Empties the document; compiler, translation and runtime fresh; compilers stay.
void script_layer_reset();
