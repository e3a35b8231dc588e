/*
 * Implements the adapters that ui_value calls with an operation code to format a stored value into
 * text, parse text back, apply a mouse drag or report a field width. The integer adapters share
 * one template that clamps both dragged and typed values into 0..max. All 16-bit float editing
 * goes through f16_operation, which maps a code to an ordinal so that a drag walks the
 * representable numbers. The float and 32-bit word variants convert to a code or copy out the
 * value, reuse those routines and write back only when a change is reported. Drags read the
 * shell's mouse deltas and clear or reduce them, so each drag's motion is used once.
 */
#include "ui/value_adapters.h"

#include "platform/shell/shell_state.h"
#include "document/flt16.h"
#include "ui/stage_expression.h"
#include "ui/ui_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Every snprintf here is bounded by the ui edit buffer's size, so long output is cut rather than
// written past the buffer.
constexpr size_t kText = kUiEditCapacity;

// Only spaces may stand around a typed number.
bool only_spaces(const char* text) {
    while (*text == ' ') ++text;
    return *text == 0;
}

// A whole decimal integer with an optional sign, saturated; false for any other text.
bool parse_integer(const char* text, int64_t& value) {
    char* end = nullptr;
    // strtoll skips leading whitespace and saturates at the long long range; end == text means no
    // digits, so "12 " parses while "12x" and "" fail.
    const long long v = std::strtoll(text, &end, 10);
    if (end == text || !only_spaces(end)) return false;
    value = int64_t(v);
    return true;
}

// Whole steps of 4 pixels, rounded half up; the remainder (-2..+1) stays in mouse_dx.
int32_t take_quarter_steps() {
    const int32_t dx = shell().mouse_dx;
    // For example, dx = 6 gives floor(8/4) = 2 steps and leaves -2, and dx = -3 gives -1 step and
    // leaves 1.
    const int32_t steps = int32_t(std::floor((double(dx) + 2.0) / 4.0));
    shell().mouse_dx = dx - steps * 4;
    shell().mouse_dy = 0;
    return steps;
}

// Each pixel is one step, and the whole motion is consumed.
int32_t take_pixels() {
    const int32_t dx = shell().mouse_dx;
    shell().mouse_dx = 0;
    shell().mouse_dy = 0;
    return dx;
}

template <class T>
int unsigned_adapter(void* data, int operation, char* text, int64_t max, int width) {
    // Width is answered before data is read.
    if (operation == UI_WIDTH) return width;
    T& value = *static_cast<T*>(data);
    const T before = value;
    switch (operation) {
    // The sum is done in int64_t and then clamped, so a u8 at 1 dragged by -3 steps becomes 0
    // rather than wrapping to 254.
    case UI_DRAG: value = T(std::clamp<int64_t>(int64_t(value) + take_quarter_steps(), 0, max)); break;
    case UI_FORMAT: std::snprintf(text, kText, "%d", int(value)); return 0;
    case UI_PARSE: {
        int64_t typed = 0;
        if (!parse_integer(text, typed)) return UI_NOT_PARSED;
        // Typing 300 into a u8 stores 255, and typing -5 stores 0.
        value = T(std::clamp<int64_t>(typed, 0, max));
        break;
    }
    default: return 0;
    }
    // This is 1 only when the clamped result differs, so dragging against a limit reports no
    // change.
    return value != before;
}

// 16-bit float codes in order: negative numbers 16383 - magnitude, positive 16383 + magnitude,
// so that one step is the next representable number and zero lies between the signs.
int32_t f16_ordinal(uint16_t code) {
    const int32_t magnitude = code & 0x3FFF;
    // For example, code 0x0001 gives 16384 and 0x8001 gives 16382, while both zeros, 0x0000 and
    // 0x8000, give 16383.
    return (code & 0x8000) ? 16383 - magnitude : 16383 + magnitude;
}

uint16_t f16_from_ordinal(int64_t ordinal) {
    // Ordinals are clamped to 0..32766: anything above returns the same code as 32766, and
    // anything below 0 returns the same code as 0.
    if (ordinal > 32765) return 0x3FFF;
    if (ordinal < 0) return 0xBFFF;
    return ordinal >= 16383 ? uint16_t(ordinal - 16383) : uint16_t(0x8000 | (16383 - ordinal));
}

// Parses a number into a code; false (nothing changes) when the text is not a number.
bool parse_f16(const char* text, uint16_t& code) {
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    // NaN is refused, so it never reaches flt16_encode.
    if (end == text || !only_spaces(end) || std::isnan(v)) return false;
    code = flt16_encode(v);
    return true;
}

// The code's operations shared by value_f16 and value_float: 1 when the code changed,
// UI_NOT_PARSED for a text that is not a number.
int f16_operation(uint16_t& code, int operation, char* text) {
    const uint16_t before = code;
    switch (operation) {
    // The ordinal is widened before the pixels are added, and f16_from_ordinal then clamps the
    // sum.
    case UI_DRAG: code = f16_from_ordinal(int64_t(f16_ordinal(code)) + take_pixels()); break;
    case UI_FORMAT: std::snprintf(text, kText, "%.4f", double(flt16_decode(code))); break;
    case UI_PARSE:
        if (!parse_f16(text, code)) return UI_NOT_PARSED;
        break;
    default: break;
    }
    return code != before ? 1 : 0;
}

}  // namespace

int value_u8(void* data, int operation, char* text) {
    return unsigned_adapter<uint8_t>(data, operation, text, 255, 32);
}

int value_u16(void* data, int operation, char* text) {
    return unsigned_adapter<uint16_t>(data, operation, text, 65535, 64);
}

int value_s32(void* data, int operation, char* text) {
    if (operation == UI_WIDTH) return 64;
    int32_t& value = *static_cast<int32_t*>(data);
    const int32_t before = value;
    switch (operation) {
    case UI_DRAG: value = int32_t(uint32_t(value) + uint32_t(take_pixels())); break;  // wraps
    case UI_FORMAT: std::snprintf(text, kText, "%d", value); return 0;
    case UI_PARSE: {
        int64_t typed = 0;
        if (!parse_integer(text, typed)) return UI_NOT_PARSED;
        value = int32_t(std::clamp<int64_t>(typed, INT32_MIN, INT32_MAX));
        break;
    }
    default: return 0;
    }
    return value != before;
}

int value_f16(void* data, int operation, char* text) {
    if (operation == UI_WIDTH) return 64;
    return f16_operation(*static_cast<uint16_t*>(data), operation, text);
}

int value_float(void* data, int operation, char* text) {
    if (operation == UI_WIDTH) return 64;
    float& value = *static_cast<float*>(data);
    // Drag and parse start from this code, so the float's exact value is used only when nothing
    // changes.
    uint16_t code = flt16_encode(value);
    const int result = f16_operation(code, operation, text);
    // Only a reported change overwrites the float, with the decoded code.
    if (result > 0) value = flt16_decode(code);
    return result;
}

int value_name(void* data, int operation, char* text) {
    char* name = static_cast<char*>(data);
    switch (operation) {
    case UI_FORMAT:
        // Exactly 31 bytes are copied whatever the name's terminator, so text must hold at least
        // 32 bytes.
        std::memcpy(text, name, 31);
        text[31] = 0;
        return 0;
    case UI_PARSE: {
        char parsed[32] = {};
        // strncpy leaves parsed[31] zero and pads the rest with zeros, so text longer than 31
        // characters is cut and the stored name is zero-filled to 32 bytes.
        std::strncpy(parsed, text, 31);
        if (std::strncmp(parsed, name, 32) == 0) return 0;
        std::memcpy(name, parsed, 32);
        return 1;
    }
    case UI_WIDTH: return 128;
    default: return 0;
    }
}

int value_stage(void* data, int operation, char* text) {
    uint8_t* record = static_cast<uint8_t*>(data);
    switch (operation) {
    case UI_FORMAT: std::snprintf(text, kText, "%s", stage_format(record).c_str()); return 0;
    case UI_PARSE: {
        uint8_t parsed[kStageRecordSize];
        // Parsing into a copy lets a byte comparison detect the change, and the record is written
        // at most once.
        std::memcpy(parsed, record, kStageRecordSize);
        stage_parse(text, parsed);
        if (std::memcmp(parsed, record, kStageRecordSize) == 0) return 0;
        std::memcpy(record, parsed, kStageRecordSize);
        return 1;
    }
    case UI_WIDTH: return 128;
    default: return 0;
    }
}

int value_f16_word(void* data, int operation, char* text) {
    if (operation == UI_WIDTH) return 64;
    uint32_t word;
    std::memcpy(&word, data, 4);
    // Only the low 16 bits of the word are read as the code.
    uint16_t code = uint16_t(word);
    const int result = f16_operation(code, operation, text);
    if (result <= 0) return result;
    // On write-back the upper 16 bits of the word become zero.
    word = code;
    std::memcpy(data, &word, 4);
    return 1;
}

int value_float_word(void* data, int operation, char* text) {
    float value;
    std::memcpy(&value, data, 4);
    // value_float edits the local copy; memcpy moves the bit pattern in and out without reading
    // the word through a float pointer.
    const int result = value_float(&value, operation, text);
    if (result > 0) std::memcpy(data, &value, 4);
    return result;
}
