/*
 * Copies a shader stream into a fixed buffer: the version token is replaced, each instruction is
 * followed by exactly as many parameter tokens as its length field counts, and an end token closes
 * the result. Any source that runs out before its end token, or any result over kVs11MaxTokens,
 * yields 0.
 */
#include "app/vertex_shader.h"

namespace {
constexpr uint32_t kVersion11 = 0xFFFE0101;
constexpr uint32_t kEndToken = 0x0000FFFF;
constexpr uint32_t kLengthMask = 0x0F000000;
constexpr uint32_t kLengthOne = 0x01000000;
}  // namespace

size_t convert_vs_1_1(const uint32_t* source, size_t source_tokens, uint32_t* out) {
    if (source_tokens == 0) return 0;
    size_t n = 0, i = 1;  // token 0 is the version
    out[n++] = kVersion11;
    while (i < source_tokens && (source[i] & 0xFFFF) != 0xFFFF) {
        uint32_t instruction = source[i++];
        if (n >= kVs11MaxTokens) return 0;
        const size_t at = n++;
        // The length field is counted down one parameter at a time, so it is zero when the
        // instruction token is stored; a field of 2 copies the next two source tokens after it.
        while (instruction & kLengthMask) {
            instruction -= kLengthOne;
            if (i >= source_tokens || n >= kVs11MaxTokens) return 0;
            out[n++] = source[i++];
        }
        out[at] = instruction;
    }
    // Reaching here with i past the source means no end token was found; the check on n keeps room
    // for the end token.
    if (i >= source_tokens || n >= kVs11MaxTokens) return 0;
    out[n++] = kEndToken;
    return n;
}
