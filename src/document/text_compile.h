// Compilers of text rows. A text row (PT_TEXT) names the kind of compiler that turns its
// document into the value held in its runtime slot: the Text texture's strings, the
// Engine's and the Layer 2D's scripts. The script module installs its compilers with
// install_text_compiler; until then code rows keep an empty (null) runtime slot.
// Recompiling first releases the old value through the same compiler.
#pragma once
#include <cstdint>
#include <span>

struct TextDoc;

enum class TextKind : uint8_t { None, String, EngineCode, Layer2DCode, Count };

struct TextCompiler {
    // Returns the compiled value (owned by the slot), or null when the text does not compile.
    void* (*compile)(const TextDoc& doc) = nullptr;
    void (*release)(void* value) = nullptr;
    // The value as the export stores it: the bytes a player reads back (empty for null).
    std::span<const uint8_t> (*bytes)(const void* value) = nullptr;
};

// Null when no compiler of this kind is installed (TextKind::None never has one).
const TextCompiler* text_compiler(TextKind kind);
void install_text_compiler(TextKind kind, TextCompiler compiler);
// Back to the built-in state: only the String compiler.
void reset_text_compilers();

// The built-in String compiler: the lines joined with one line feed between lines (none
// after the last), as a zero-terminated char array allocated with new[].
void* compile_text_string(const TextDoc& doc);
void release_text_string(void* value);
// The string with its terminating zero.
std::span<const uint8_t> text_string_bytes(const void* value);
