#include "export/x86_filter.h"

/* An address's top byte that the filter converts: 0x00 or 0xFF, a near target. */
static int near_byte(uint8_t b) { return b == 0 || b == 0xFF; }

/* `direction` 1 to encode, -1 to decode. */
static void x86_filter(uint8_t* bytes, size_t size, int direction) {
    /* Which of the last three bytes before an E8/E9 were themselves E8/E9 or near bytes
       decides whether its operand was converted (bit i: the byte i + 1 back). */
    static const uint8_t kAllowed[8] = {1, 1, 1, 0, 1, 0, 0, 0};
    static const uint8_t kBitNumber[8] = {0, 1, 2, 2, 3, 3, 3, 3};
    uint32_t mask = 0;
    size_t previous = (size_t)0 - 5; /* position of the last E8/E9 seen, "long ago" */
    if (size < 5) return;
    for (size_t at = 0; at <= size - 5;) {
        if (bytes[at] != 0xE8 && bytes[at] != 0xE9) {
            ++at;
            continue;
        }
        const size_t gap = at - previous;
        previous = at;
        if (gap > 5) {
            mask = 0;
        } else {
            for (size_t i = 0; i < gap; ++i) mask = (mask & 0x77) << 1;
        }
        uint8_t top = bytes[at + 4];
        if (near_byte(top) && kAllowed[(mask >> 1) & 7] && (mask >> 1) < 0x10) {
            uint32_t src = (uint32_t)top << 24 | (uint32_t)bytes[at + 3] << 16 | (uint32_t)bytes[at + 2] << 8 |
                           bytes[at + 1];
            uint32_t dest;
            for (;;) {
                dest = src + (uint32_t)direction * (uint32_t)(at + 5);
                if (mask == 0) break;
                const uint32_t i = kBitNumber[mask >> 1];
                if (!near_byte((uint8_t)(dest >> (24 - i * 8)))) break;
                src = dest ^ ((1u << (32 - i * 8)) - 1);
            }
            bytes[at + 4] = (uint8_t)~(((dest >> 24) & 1) - 1);
            bytes[at + 3] = (uint8_t)(dest >> 16);
            bytes[at + 2] = (uint8_t)(dest >> 8);
            bytes[at + 1] = (uint8_t)dest;
            at += 5;
            mask = 0;
        } else {
            ++at;
            mask |= 1;
            if (near_byte(top)) mask |= 0x10;
        }
    }
}

void x86_filter_encode(uint8_t* bytes, size_t size) { x86_filter(bytes, size, 1); }

void x86_filter_decode(uint8_t* bytes, size_t size) { x86_filter(bytes, size, -1); }
