/*
 * Starts, stops and resets the document layer's shared state; start empties the document before
 * dropping hooks, seams and text compilers, so compiled rows return to their compilers while these
 * are still installed.
 */
#include "document/document_lifecycle.h"

#include "document/animation.h"
#include "document/operator_seams.h"
#include "document/page.h"
#include "document/text_compile.h"

void document_layer_start() {
    document_layer_reset();
    document_hooks() = DocumentHooks{};
    operator_seams() = OperatorSeams{};
    reset_text_compilers();
}

void document_layer_stop() { document_layer_reset(); }

void document_layer_reset() {
    document().reset();
    channels().reset();
}
