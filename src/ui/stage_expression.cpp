/*
 * Converts nine-byte texture-stage records to and from their text form. Formatting writes each
 * term as an operation name and four argument letters, the first being the shared result byte.
 * Parsing reads the same shape back through the same tables and fills the record in place.
 */
#include "ui/stage_expression.h"

#include <cstring>
#include <iterator>

namespace {

struct StageOperation {
    const char* name;
    uint8_t code;
};
// Parsing tries them in this order, so longer names come before their prefixes.
const StageOperation kOperations[] = {
    {"as2", 9}, {"asm", 11}, {"dp3", 24}, {"mad", 25}, {"m2", 5}, {"m4", 6},
    {"as", 8},  {"=", 2},    {"a", 7},    {"s", 10},   {"m", 4},  {"l", 26},
};
constexpr uint8_t kFallbackCode = 4;  // "m"

// A letter's index in this string is its argument code, so 't' is 2.
const char kArgumentLetters[] = "dxtfsy";  // by the argument's low four bits
constexpr uint8_t kLetterX = 1;
constexpr uint8_t kInvert = 0x10, kAlphaReplicate = 0x20;

const char* operation_name(uint8_t code) {
    for (const StageOperation& op : kOperations)
        if (op.code == code) return op.name;
    // Unknown codes format as "m", which parses back as code 4.
    return "m";
}

void append_argument(std::string& out, uint8_t argument) {
    const uint8_t low = argument & 15;
    // Codes 6 to 15 have no letter and print as 'x', so they read back as 1 rather than their own
    // value.
    out += low < 6 ? kArgumentLetters[low] : 'x';
    if (argument & kInvert) out += 'i';
    if (argument & kAlphaReplicate) out += 'a';
}

uint8_t read_operation(const char*& p) {
    for (const StageOperation& op : kOperations) {
        const size_t n = std::strlen(op.name);
        if (std::strncmp(p, op.name, n) == 0) {
            p += n;
            return op.code;
        }
    }
    return kFallbackCode;
}

uint8_t read_argument(const char*& p) {
    uint8_t value = kLetterX;
    if (*p && *p != '+') {
        const char* letter = std::strchr(kArgumentLetters, *p);
        // A letter outside the table is still consumed, but it reads as 1.
        value = letter ? uint8_t(letter - kArgumentLetters) : kLetterX;
        ++p;
    }
    if (*p == 'i') {
        value |= kInvert;
        ++p;
    }
    if (*p == 'a') {
        value |= kAlphaReplicate;
        ++p;
    }
    return value;
}

}  // namespace

std::string stage_format(const uint8_t record[kStageRecordSize]) {
    if (record[0] == 0) return "-";
    std::string out;
    for (int term = 0; term < 2; ++term) {
        if (term) out += '+';
        const uint8_t* t = record + 4 * term;
        out += operation_name(t[0]);
        // Both terms print the result byte first, because the alpha term has none of its own.
        // Parsing keeps that letter only for the colour term.
        append_argument(out, record[8]);
        for (int i = 1; i <= 3; ++i) append_argument(out, t[i]);
    }
    return out;
}

void stage_parse(const char* text, uint8_t record[kStageRecordSize]) {
    const char* p = text;
    // A leading '-' clears all nine bytes, and anything after it is ignored.
    if (*p == '-') {
        std::memset(record, 0, kStageRecordSize);
        return;
    }
    for (int term = 0; term < 2; ++term) {
        // A missing '+' is tolerated: the alpha term is then read from wherever the colour term
        // stopped.
        if (term && *p == '+') ++p;
        uint8_t* t = record + 4 * term;
        t[0] = read_operation(p);
        const uint8_t result = read_argument(p);
        if (term == 0) record[8] = result;
        for (int i = 1; i <= 3; ++i) t[i] = read_argument(p);
    }
}
