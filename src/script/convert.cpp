/*
 * Turns the text of an Engine or Layer 2D "Code" row into a heap-allocated ScriptCodeSlot, and
 * registers the functions that build, free and read such slots. Outside an export, the text is
 * compiled and its code block is relocated into a new block. During an export the text must still
 * compile; that compiled slot is freed at once, and the returned slot instead holds the number
 * that script_to_c gives the generated C function. Each text that fails to compile during an
 * export adds one to the export's not_compiling count.
 */
#include "script/convert.h"

#include "document/page.h"
#include "document/text_compile.h"
#include "document/text_doc.h"
#include "script/block_calls.h"
#include "script/compiler.h"
#include "script/script_to_c.h"
#include "script/x87_emit.h"

#include <cstdio>
#include <cstring>

namespace {

// During an export the slot holds the generated function's number, 4 bytes little-endian;
// a text that got no function leaves the row without code.
void* translate_to_slot(const std::string& text, bool engine) {
    // Only the Engine passes the engine export names to the translator; a Layer 2D text is
    // translated with none.
    const std::optional<uint32_t> translated = script_to_c(text, engine ? engine_export_names : nullptr);
    if (!translated) return nullptr;
    const uint32_t number = *translated;
    uint8_t* block = script_code_alloc(sizeof number);
    if (!block) return nullptr;
    // The bytes are stored least significant first whatever the host's order: 0x0103 is stored as
    // 03 01 00 00.
    const uint8_t bytes[4] = {static_cast<uint8_t>(number), static_cast<uint8_t>(number >> 8),
                              static_cast<uint8_t>(number >> 16), static_cast<uint8_t>(number >> 24)};
    std::memcpy(block, bytes, sizeof bytes);
    return new ScriptCodeSlot{sizeof bytes, block};
}

void* compile_text(const std::string& text, bool engine) {
    // Every compile starts from released compiler tables, so nothing from the previous row's text
    // carries over.
    script_release();
    if (engine) script_set_bindings(engine_bindings, kEngineBindingCount);
    if (!script_compile(text)) return nullptr;
    uint32_t size = 0;
    uint8_t* compiled = script_take_code(size);
    if (!compiled) return nullptr;
    // The relocated copy is a separate allocation, so the compiler's buffer is freed next whether
    // or not relocation succeeded.
    uint8_t* block = script_code_relocate(compiled, size);
    script_code_free(compiled);
    if (!block) {
        // A null block is reported through the shared error text as an allocation failure.
        std::snprintf(script_error_state().text, kScriptErrorSize, "ERROR: malloc failed");
        return nullptr;
    }
    return new ScriptCodeSlot{size, block};
}

// A script the editor cannot compile gets no code in the player either: the translation
// would otherwise run text the author was never able to try.
void* compile_to_slot(const TextDoc& doc, bool engine) {
    const std::string text = script_join_lines(doc);
    // Outside an export the compiled slot is the result as it stands.
    if (!script_export().export_mode) return compile_text(text, engine);
    void* compiled = compile_text(text, engine);
    if (!compiled) {
        ++script_export().not_compiling;
        return nullptr;
    }
    // The compile above only checks the text; its slot is dropped before the translation replaces
    // it.
    release_script_code(compiled);
    return translate_to_slot(text, engine);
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
    // The block goes back through the installed free call; when none is installed, only the slot
    // itself is deleted.
    if (slot->block && script_block_calls().free) script_block_calls().free(slot->block);
    delete slot;
}

std::span<const uint8_t> script_code_bytes(const void* value) {
    const auto* slot = static_cast<const ScriptCodeSlot*>(value);
    // A null value, or a slot with no block, gives an empty span.
    if (!slot || !slot->block) return {};
    return {slot->block, slot->size};
}

void install_script_compilers() {
    // Both row kinds share the release and byte functions; only the converter differs, by whether
    // engine bindings and names are used.
    install_text_compiler(TextKind::EngineCode, {convert_engine_code, release_script_code, script_code_bytes});
    install_text_compiler(TextKind::Layer2DCode, {convert_layer_code, release_script_code, script_code_bytes});
}
