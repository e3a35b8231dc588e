// Stage expressions: the text form of a texture-stage record of 9 bytes, a colour term
// (bytes 0-3) and an alpha term (bytes 4-7), each an operation code and three argument
// bytes, and the result argument (byte 8). "mxtdd+mxddd" is "modulate into x (the
// result byte) of t and d and d", then the alpha term; a record whose first byte is 0 is
// "-".
//
// Operations: as2 9, asm 11, dp3 24, mad 25, m2 5, m4 6, as 8, = 2, a 7, s 10, m 4, l 26
// (an unknown code is written "m"). Arguments by their low four bits: d 0, x 1, t 2, f 3,
// s 4, y 5 (others are written "x"), then "i" for bit 4 and "a" for bit 5.
//
// Parsing takes the first operation name (in the order above) that the text starts with
// (none: code 4, nothing read), then four argument letters (unknown letters read as "x";
// the end of the text and "+" read as "x" without being consumed) each with an optional
// "i" and "a". The colour term's first letter is the result; the alpha term's is read
// and ignored. One text cannot round-trip: operation "a" followed by the result letter
// "s" reads as operation "as".
#pragma once
#include <cstdint>
#include <string>

constexpr int kStageRecordSize = 9;

std::string stage_format(const uint8_t record[kStageRecordSize]);
void stage_parse(const char* text, uint8_t record[kStageRecordSize]);
