/*
 * Keeps one compiler slot per text kind in a registry built on first use, and supplies the
 * built-in String compiler. Lookups and installs ignore None and out-of-range kinds; a slot counts
 * as installed only when its compile pointer is set, so installing an empty TextCompiler removes
 * that kind.
 */
#include "document/text_compile.h"

#include <cstring>
#include <string>

#include "document/text_doc.h"

namespace {

struct TextCompilerRegistry {
    TextCompiler slots[static_cast<int>(TextKind::Count)];
    void reset() {
        for (TextCompiler& c : slots) c = {};
        // Every slot is cleared first, so a reset also drops any script compilers installed since.
        slots[static_cast<int>(TextKind::String)] = {compile_text_string, release_text_string, text_string_bytes};
    }
    TextCompilerRegistry() { reset(); }
};

TextCompilerRegistry& registry() {
    static TextCompilerRegistry r;
    return r;
}

}  // namespace

const TextCompiler* text_compiler(TextKind kind) {
    const int i = static_cast<int>(kind);
    if (kind == TextKind::None || i >= static_cast<int>(TextKind::Count)) return nullptr;
    const TextCompiler& c = registry().slots[i];
    return c.compile ? &c : nullptr;
}

void install_text_compiler(TextKind kind, TextCompiler compiler) {
    const int i = static_cast<int>(kind);
    if (kind == TextKind::None || i >= static_cast<int>(TextKind::Count)) return;
    registry().slots[i] = compiler;
}

void reset_text_compilers() { registry().reset(); }

void* compile_text_string(const TextDoc& doc) {
    std::string joined;
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        if (i) joined += '\n';
        joined += doc.lines[i];
    }
    // Example: lines {"a", "b"} give 'a', a line feed, 'b' and the zero, four bytes; a document
    // with no lines gives only the zero.
    char* out = new char[joined.size() + 1];
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    return out;
}

void release_text_string(void* value) { delete[] static_cast<char*>(value); }

std::span<const uint8_t> text_string_bytes(const void* value) {
    if (!value) return {};
    return {static_cast<const uint8_t*>(value), std::strlen(static_cast<const char*>(value)) + 1};
}
