// The document layer's process-wide state as one piece: the pages and the clipboard, the
// channels, and the seams the layers above fill in (operator creation and evaluation, the
// text compilers, the editor's forget hooks). Each layer above installs its own seams in
// its start and drops them in its stop; the document's start empties them all, so that a
// session begins with none whatever the one before left.
//
// Order: a program starts the layers from the bottom up and stops them from the top down
// (the session presets do both). Emptying the document hands every compiled row back to
// its compiler, so a layer that owns compiled code empties the document before it lets go
// of that code.
#pragma once

// Fresh pages, clipboard and channels; no seams installed.
void document_layer_start();
// Empties the document and zeroes the channels (the layers above have dropped their seams).
void document_layer_stop();
// Empties the document and zeroes the channels; the seams stay.
void document_layer_reset();
