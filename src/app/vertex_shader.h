// Vertex shader streams for hardware vertex processing are rewritten as version 1.1:
// the version token becomes vs_1_1 and every instruction keeps its parameter tokens
// with its length field cleared, as that version requires.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kVs11MaxTokens = 256;

// Writes the converted stream to out (kVs11MaxTokens tokens). Returns the number of tokens
// written, or 0 when the source has no end token within `source_tokens` or the result
// would not fit (the shader is then refused instead of overrunning the buffer).
size_t convert_vs_1_1(const uint32_t* source, size_t source_tokens, uint32_t* out);
