/*
 * Tests the table of instrument fields. Every byte of an instrument definition must be covered by
 * exactly one field, except reserved bytes, which must have none. The labels and choice counts of
 * a unit's fields must follow the type byte at the unit's start. Score words must parse to fixed
 * byte values.
 */
#include "music/instrument_fields.h"

#include "score_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(InstrumentFields, EveryByteTheSynthesizerReadsHasOneFieldAndTheReservedNone) {
    // Reserved bytes are 78, 83 and bytes 1 and 2 of each 8-byte unit, so unit 2 reserves bytes 17
    // and 18.
    std::set<int> reserved = {78, 83};
    for (int u = 0; u < kUnitsPerInstrument; ++u) reserved.insert({8 * u + 1, 8 * u + 2});
    // Counts the fields that claim each byte, so a duplicate field shows up as a count of 2.
    std::vector<int> fields_of(kInstrumentBytes, 0);
    for (const InstrumentField& f : instrument_fields()) {
        ++fields_of[f.byte];
        EXPECT_LE(f.min, f.max) << int(f.byte);
        EXPECT_NE(f.word, nullptr) << int(f.byte);
    }
    for (int b = 0; b < kInstrumentBytes; ++b) EXPECT_EQ(fields_of[b], reserved.count(b) ? 0 : 1) << "byte " << b;
}

// Linear search that throws out_of_range when no field has the byte, so a missing field fails the
// test.
const InstrumentField& field_at(int byte) {
    for (const InstrumentField& f : instrument_fields())
        if (f.byte == byte) return f;
    throw std::out_of_range("no field");
}

TEST(InstrumentFields, AUnitsModeAndParametersAreNamedForItsType) {
    struct Case {
        int type, byte;  // byte within unit 2
        const char* label;
        size_t modes;
    };
    const Case cases[] = {
        {1, 4, "Coarse", 4}, {3, 6, "PM depth", 4}, {5, 6, "Resonance", 0}, {6, 4, "Cutoff", 3},
        {6, 7, "Unused", 3}, {7, 5, "Limit", 0},    {0, 5, "p1", 0},        {2, 4, "p0", 0},  // 2: no such type
    };
    for (const Case& c : cases) {
        InstrumentDef def{};
        // Byte 16 opens unit 2 and holds its type; c.byte is an offset within the unit, and offset
        // 3 (byte 19) is always Mode.
        def[16] = static_cast<uint8_t>(c.type);
        EXPECT_STREQ(field_label(field_at(16 + c.byte), def), c.label) << c.type;
        EXPECT_STREQ(field_label(field_at(16 + 3), def), "Mode");
        EXPECT_EQ(field_choices(field_at(16 + 3), def).size(), c.modes) << c.type;
    }
    EXPECT_EQ(field_section_label(field_at(16).section, field_at(16).index), "Unit 2");
    // Byte 111 (90 + 3 * 7) is expected to belong to section Mod 7.
    EXPECT_EQ(field_section_label(field_at(90 + 3 * 7).section, field_at(90 + 3 * 7).index), "Mod 7");
}

// The names scores use for choices are a file format: they must keep reading to the same bytes.
TEST(InstrumentFields, ScoreWordsReadToTheirBytes) {
    struct Case {
        const char* line;
        int byte, value;
    };
    const Case cases[] = {
        {"unit 1 clip 0 1 2 3 4", 8, 7},    {"unit 1 pm 0 1 2 3 4", 8, 3},    {"mod half u7.p3 5", 88, 16},
        {"mod velocity pan 5", 88, 14},     {"mod lfo1 lfo1.depth 5", 89, 87}, {"mod env1 short 5", 89, 66},
        {"mod 9 long 5", 89, 67},           {"mod one u0.p0 5", 89, 4},        {"echo 11 12", 67, 12},
        {"lfo1 1 2 3 4", 87, 4},            {"env1 1 2 3 4 5", 77, 5},         {"poly 6", 136, 6},
    };
    for (const Case& c : cases) {
        // Wraps each line in an "instrument 0" block closed by "end", then checks the single byte
        // that line sets.
        const Score score = test_music::read_score_text("t.score", std::string("instrument 0 a\n  ") + c.line + "\nend\n");
        EXPECT_EQ(score.instruments[0][c.byte], c.value) << c.line;
    }
}

}  // namespace
