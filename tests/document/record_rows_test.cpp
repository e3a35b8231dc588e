// A parameter table is checked against its runtime record field by field while compiling;
// these records show what the check refuses (the results are computed by the compiler, as
// for the operator types).
#include <gtest/gtest.h>

#include "document/operator_type.h"

namespace {

constexpr ParamDescriptor rows[] = {
    row_header("Probe"),
    row_float("Position", "xyz", 0),
    row_byte("Color", "rgba", 0),
    row_text("Text", TextKind::String),
    row_end(),
};

#pragma pack(push, 1)
struct AsDeclared { float position[3]; uint8_t color[4]; uint8_t text[8]; };
struct OneFieldPerComponent { float x, y, z; uint8_t color[4]; uint8_t text[8]; };
struct ColorFirst { uint8_t color[4]; float position[3]; uint8_t text[8]; };
struct WideColor { float position[3]; uint16_t color[2]; uint8_t text[8]; };
struct ColorInTwo { float position[3]; uint8_t color[3]; uint8_t text[9]; };
struct SplitSlot { float position[3]; uint8_t color[4]; uint8_t text[4], more[4]; };
struct OneFieldTooMany { float position[3]; uint8_t color[4]; uint8_t text[8], extra; };
#pragma pack(pop)

// Two rows of bytes held by one array of arrays, as a pass holds its texture stages.
constexpr ParamDescriptor stage_rows[] = {
    row_header("Stages"),
    row_byte("Stage 0", "abc", 0),
    row_byte("Stage 1", "abc", 0),
    row_end(),
};
struct Stages { uint8_t stage[2][3]; };
struct StagesAsWords { uint16_t stage[3]; };

using param_layout::first_row_off_its_field;

TEST(RecordRows, FieldsAreFoundInDeclarationOrder) {
    constexpr auto fields = record_fields::fields<WideColor>();
    static_assert(fields.size() == 3);
    EXPECT_EQ(fields[0].offset, 0);
    EXPECT_EQ(fields[0].element, 4);
    EXPECT_EQ(fields[1].offset, 12);
    EXPECT_EQ(fields[1].element, 2);
    EXPECT_EQ(fields[2].offset, 16);
    EXPECT_EQ(fields[2].element, 1);
    EXPECT_EQ(record_fields::fields<Stages>().size(), 1u);
}

TEST(RecordRows, EachRowHasItsOwnFieldOfItsSize) {
    struct Case {
        const char* record;
        int found, expected;  // the first row off its field, -1 for none
    };
    constexpr Case cases[] = {
        {"as declared", first_row_off_its_field<rows, AsDeclared>(), -1},
        {"one field per component", first_row_off_its_field<rows, OneFieldPerComponent>(), 1},
        {"colour first", first_row_off_its_field<rows, ColorFirst>(), 1},
        {"wide colour", first_row_off_its_field<rows, WideColor>(), 2},
        {"colour in two", first_row_off_its_field<rows, ColorInTwo>(), 2},
        {"split slot", first_row_off_its_field<rows, SplitSlot>(), 3},
        {"one field too many", first_row_off_its_field<rows, OneFieldTooMany>(), 4},
        {"stages", first_row_off_its_field<stage_rows, Stages>(), -1},
        {"stages as words", first_row_off_its_field<stage_rows, StagesAsWords>(), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.found, c.expected) << c.record;
}

}  // namespace
