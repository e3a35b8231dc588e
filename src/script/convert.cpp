#include "script/convert.h"

#include "document/page.h"
#include "document/text_compile.h"
#include "document/text_doc.h"
#include "script/compiler.h"
#include "script/x87_emit.h"

#include <cstdio>

namespace {

void* compile_to_slot(const TextDoc& doc, bool engine) {
    const std::string text = script_join_lines(doc);
    script_release();
    if (engine) script_set_bindings(engine_bindings, kEngineBindingCount);
    if (!script_compile(text)) return nullptr;
    uint32_t size = 0;
    uint8_t* compiled = script_take_code(size);
    if (!compiled) return nullptr;
    uint8_t* block = script_code_relocate(compiled, size);
    script_code_free(compiled);
    if (!block) {
        std::snprintf(script_compiler().error, kScriptErrorSize, "ERROR: malloc failed");
        return nullptr;
    }
    return new ScriptCodeSlot{size, block};
}

}  // namespace

std::string script_join_lines(const TextDoc& doc) {
    std::string text;
    for (const std::string& line : doc.lines) {
        text += line;
        text += '\n';
    }
    return text;
}

void* convert_engine_code(const TextDoc& doc) { return compile_to_slot(doc, true); }

void* convert_layer_code(const TextDoc& doc) { return compile_to_slot(doc, false); }

void release_script_code(void* value) {
    auto* slot = static_cast<ScriptCodeSlot*>(value);
    if (!slot) return;
    script_code_free(slot->block);
    delete slot;
}

void install_script_compilers() {
    install_text_compiler(TextKind::EngineCode, {convert_engine_code, release_script_code});
    install_text_compiler(TextKind::Layer2DCode, {convert_layer_code, release_script_code});
}

ScriptSession::ScriptSession() { install_script_compilers(); }

ScriptSession::~ScriptSession() {
    document().reset();
    script_release();
}
