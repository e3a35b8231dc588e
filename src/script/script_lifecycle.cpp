#include "script/script_lifecycle.h"

#include "document/page.h"
#include "document/text_compile.h"
#include "platform/ia32/machine.h"
#include "script/bindings.h"
#include "script/compiler.h"
#include "script/convert.h"
#include "script/script_runtime.h"
#include "script/script_to_c.h"

void script_layer_start() {
    // The machine is made here, before any code is compiled, so that it outlives every
    // holder of that code whose life began after the session's.
    ia32::machine().reset();
    script_layer_reset();
    engine_functions().reset();
    install_script_compilers();
}

void script_layer_stop() {
    script_layer_reset();
    install_text_compiler(TextKind::EngineCode, {});
    install_text_compiler(TextKind::Layer2DCode, {});
    ia32::machine().reset();
}

void script_layer_reset() {
    document().reset();
    script_compiler().reset();
    script_export().reset();
    script_runtime().reset();
}
