// The value adapters' format, parse and drag, and stage expressions.
#include "platform/shell/shell_state.h"
#include "document/flt16.h"
#include "ui/stage_expression.h"
#include "ui/ui_state.h"
#include "ui/value_adapters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

// Fixture shared by the adapter tests. Each helper calls an adapter in one mode and goes through
// the one text buffer, sized kUiEditCapacity, that the adapter reads in UI_PARSE and writes in
// UI_FORMAT.
struct AdapterTest : ::testing::Test {
    char text[kUiEditCapacity] = {};
    // Sets the pixel motion the adapter consumes and a nonzero mouse_dy, then requires the adapter
    // to zero mouse_dy. Callers read mouse_dx afterwards as the pixels the drag left unused. The
    // result is nonzero when the value changed.
    int drag(UiValueAdapter a, void* data, int32_t dx) {
        shell().mouse_dx = dx;
        shell().mouse_dy = 5;
        const int changed = a(data, UI_DRAG, text);
        EXPECT_EQ(shell().mouse_dy, 0);
        return changed;
    }
    // snprintf truncates input longer than the buffer. The adapter's return is passed on: 1 for a
    // change, 0 for an equal value, UI_NOT_PARSED for rejected text, as the cases below expect.
    int parse(UiValueAdapter a, void* data, const std::string& typed) {
        std::snprintf(text, sizeof text, "%s", typed.c_str());
        return a(data, UI_PARSE, text);
    }
    std::string format(UiValueAdapter a, void* data) {
        a(data, UI_FORMAT, text);
        return text;
    }
};

// An integer field of the width an integer adapter edits (u8, u16 or s32).
struct IntegerCell {
    // Holds a field of every width, each filled from start by a truncating cast, so one case table
    // can drive all three integer adapters.
    UiValueAdapter adapter;
    uint8_t u8;
    uint16_t u16;
    int32_t s32;
    IntegerCell(UiValueAdapter a, int64_t start)
        : adapter(a), u8(uint8_t(start)), u16(uint16_t(start)), s32(int32_t(start)) {}
    void* data() {
        // Any adapter other than value_u8 or value_u16 gets the s32 field.
        return adapter == value_u8 ? static_cast<void*>(&u8) : adapter == value_u16 ? static_cast<void*>(&u16) : &s32;
    }
    // Widens the field that data() hands out to int64_t, so expected values compare the same way
    // for every width.
    int64_t value() const { return adapter == value_u8 ? u8 : adapter == value_u16 ? u16 : s32; }
};

TEST_F(AdapterTest, Widths) {
    char scratch[kUiEditCapacity];
    struct Case { UiValueAdapter a; int width; };
    // UI_WIDTH ignores the data pointer, which is why nullptr is passed here.
    for (const Case& c : {Case{value_u8, 32}, Case{value_u16, 64}, Case{value_s32, 64}, Case{value_f16, 64},
                          Case{value_float, 64}, Case{value_name, 128}, Case{value_stage, 128}})
        EXPECT_EQ(c.a(nullptr, UI_WIDTH, scratch), c.width);
}

TEST_F(AdapterTest, IntegerDrags) {
    struct Case { UiValueAdapter a; int64_t start; int32_t dx; int64_t end; int32_t left; };
    // u8 and u16 move one step per 4 pixels, rounded half up. For example, dx 10 gives (10+2)/4 =
    // 3 steps and leaves 10-12 = -2 pixels. dx -3 rounds -0.75 to -1 and leaves -3+4 = 1. A
    // clamped drag leaves 0.
    const Case cases[] = {
        {value_u8, 100, 10, 103, -2},  // steps of 4 pixels, rounded half up
        {value_u8, 100, 1, 100, 1},
        {value_u8, 100, 2, 101, -2},
        {value_u8, 100, -2, 100, -2},
        {value_u8, 100, -3, 99, 1},
        {value_u8, 255, 40, 255, 0},   // clamped
        {value_u8, 1, -40, 0, 0},
        {value_u16, 65530, 400, 65535, 0},
        {value_u16, 1000, -9, 998, -1},
        {value_s32, 7, -20, -13, 0},   // one per pixel
        {value_s32, 2147483647, 1, -2147483647 - 1, 0},  // not limited: it wraps
    };
    // Each case starts a fresh cell, so the leftover pixels of one case never feed the next.
    for (const Case& c : cases) {
        IntegerCell cell(c.a, c.start);
        const int changed = drag(c.a, cell.data(), c.dx);
        const int64_t got = cell.value();
        EXPECT_EQ(got, c.end) << c.start << " + " << c.dx;
        // The change flag must follow the stored value. A clamped or sub-step drag returns 0.
        EXPECT_EQ(changed, got != c.start);
        EXPECT_EQ(shell().mouse_dx, c.left) << c.start << " + " << c.dx;
    }
}

TEST_F(AdapterTest, IntegerTextIsOneNumberClamped) {
    struct Case { UiValueAdapter a; int64_t start; const char* typed; int64_t end; bool parsed; };
    // Out-of-range numbers clamp to the field's limits, and surrounding spaces are accepted.
    // Trailing characters, empty text or a second number reject the whole text.
    const Case cases[] = {
        {value_u8, 5, "200", 200, true},   {value_u8, 5, "300", 255, true},
        {value_u8, 5, "-7", 0, true},      {value_u8, 5, " 12 ", 12, true},
        {value_u16, 5, "70000", 65535, true}, {value_u16, 5, "65535", 65535, true},
        {value_s32, 5, "-2147483648", -2147483647 - 1, true},
        {value_s32, 5, "99999999999", 2147483647, true},
        {value_s32, 5, "5", 5, true},
        // Not a number: the value stays instead of becoming 0.
        {value_u8, 5, "abc", 5, false},    {value_u8, 5, " 12x", 5, false},
        {value_u8, 5, "", 5, false},       {value_s32, 5, "0.0000-3", 5, false},
    };
    for (const Case& c : cases) {
        IntegerCell cell(c.a, c.start);
        const int result = parse(c.a, cell.data(), c.typed);
        const int64_t got = cell.value();
        EXPECT_EQ(got, c.end) << '"' << c.typed << '"';
        // A parsed number equal to the start ("5" into 5) returns 0, not 1.
        EXPECT_EQ(result, c.parsed ? int(c.end != c.start) : UI_NOT_PARSED) << '"' << c.typed << '"';
        // After both accepted and rejected parses, formatting gives the plain decimal of the
        // stored value.
        EXPECT_EQ(format(c.a, cell.data()), std::to_string(c.end));
    }
}

TEST_F(AdapterTest, Float16CodeDragsThroughTheRepresentableNumbers) {
    struct Case { uint16_t start; int32_t dx; uint16_t end; };
    // Each pixel moves one representable code. It takes 1024 pixels from 0 to 0x0400 (1.0).
    // Negative codes carry 0x8000, so 0x8001 + 2 passes through zero to 0x0001. Drags clamp at
    // 0x3FFF and 0xBFFF.
    const Case cases[] = {
        {0x0000, 1024, 0x0400},  // 1.0
        {0x0000, -1, 0x8001},    // -1/1024, the negative number closest to zero
        {0x8001, 2, 0x0001},     // through zero
        {0x8000, 1, 0x0001},     // negative zero counts as zero
        {0x3FFE, 5, 0x3FFF},     // the largest positive number
        {0x3FFF, 1, 0x3FFF},
        {0xBFFE, -5, 0xBFFF},    // the largest negative one
        {0x0400, 0, 0x0400},
    };
    for (const Case& c : cases) {
        uint16_t code = c.start;
        const int changed = drag(value_f16, &code, c.dx);
        EXPECT_EQ(changed, code != c.start);
        EXPECT_EQ(code, c.end) << std::hex << c.start << std::dec << " + " << c.dx;
        // All pixels are consumed, even when clamped.
        EXPECT_EQ(shell().mouse_dx, 0);
    }
}

TEST_F(AdapterTest, Float16CodeText) {
    struct Case { const char* typed; uint16_t end; bool changed; };
    const Case cases[] = {
        {"1.9999", flt16_encode(1.999f), true},  // the largest number below 2, not 1.0
        {"0.9999", flt16_encode(0.999f), true},
        {"1", 0x0400, true},
        {"-0.5", flt16_encode(-0.5f), true},
        {"1e9", 0x3FFF, true},          // beyond the range: the largest number
        {" 2 ", flt16_encode(2.0f), true},
    };
    // Not a number: the value stays and the adapter says so.
    for (const char* typed : {"abc", "", "nan", "0.0000-3", "1.5x"}) {
        uint16_t code = 0x1234;
        EXPECT_EQ(parse(value_f16, &code, typed), UI_NOT_PARSED) << typed;
        EXPECT_EQ(code, 0x1234) << typed;
    }
    // These check the encoder itself, so the table's expected codes mean what their comments say.
    EXPECT_NEAR(flt16_decode(flt16_encode(1.999f)), 1.999f, 0.001f);
    EXPECT_LT(flt16_decode(flt16_encode(1.9999f)), 2.0f);
    for (const Case& c : cases) {
        uint16_t code = 0x1234;
        // Every case starts from 0x1234, which none of the expected codes equal, so each accepted
        // parse reports 1.
        EXPECT_EQ(parse(value_f16, &code, c.typed), c.changed ? 1 : 0) << c.typed;
        EXPECT_EQ(code, c.end) << c.typed;
    }
    uint16_t one = 0x0400;
    // Formatting prints four decimals.
    EXPECT_EQ(format(value_f16, &one), "1.0000");
}

// value_float stores a float but formats, drags and parses through the 16-bit code.
TEST_F(AdapterTest, FloatFieldsWorkThroughTheCode) {
    float v = 1.0f;
    EXPECT_EQ(format(value_float, &v), "1.0000");
    EXPECT_EQ(drag(value_float, &v, 1), 1);
    EXPECT_EQ(v, flt16_decode(0x0401));
    // A float between two codes is replaced only when its code changes.
    float between = 1.0001f;
    // "1" encodes to the same code as 1.0001, so the float is not rewritten and 0 is returned.
    EXPECT_EQ(parse(value_float, &between, "1"), 0);
    EXPECT_EQ(between, 1.0001f);
    EXPECT_EQ(drag(value_float, &between, 0), 0);
    EXPECT_EQ(parse(value_float, &between, "2.5"), 1);
    EXPECT_EQ(between, 2.5f);
    EXPECT_EQ(parse(value_float, &between, "junk"), UI_NOT_PARSED);
    EXPECT_EQ(between, 2.5f);
}

TEST_F(AdapterTest, NamesKeep31Characters) {
    // A 32-byte name holds 31 characters and a terminator.
    char name[32];
    std::memset(name, 'z', sizeof name);  // no terminator: formatting still stops at 31
    EXPECT_EQ(format(value_name, name), std::string(31, 'z'));
    std::strcpy(name, "Flat");
    EXPECT_EQ(parse(value_name, name, "Flat"), 0);
    EXPECT_EQ(parse(value_name, name, "Clouds"), 1);
    EXPECT_STREQ(name, "Clouds");
    // Longer text is cut to 31 characters and still counts as a change.
    EXPECT_EQ(parse(value_name, name, std::string(200, 'n')), 1);
    EXPECT_EQ(std::string(name), std::string(31, 'n'));
    EXPECT_EQ(parse(value_name, name, ""), 1);
    EXPECT_STREQ(name, "");
    shell().mouse_dx = 30;
    // UI_DRAG returns 0 for names, whatever the mouse motion.
    EXPECT_EQ(value_name(name, UI_DRAG, text), 0);  // names do not drag
}

using Record = std::array<uint8_t, kStageRecordSize>;

// stage_parse writes over a copy of start. The record defaults to all zeros.
Record parsed(const char* text, Record start = {}) {
    stage_parse(text, start.data());
    return start;
}

TEST(StageExpression, FormatAndParseTheExamples) {
    const Record example = {4, 2, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(stage_format(example.data()), "mxtdd+mxddd");
    // The alpha term's code 0 has no name: it comes back as "m" (4).
    EXPECT_EQ(parsed("mxtdd+mxddd"), (Record{4, 2, 0, 0, 4, 0, 0, 0, 1}));
    EXPECT_EQ(stage_format(Record{}.data()), "-");
    // "-" yields the all-zero record whatever the record held before.
    EXPECT_EQ(parsed("-", Record{1, 2, 3, 4, 5, 6, 7, 8, 9}), Record{});
    EXPECT_EQ(stage_format(Record{25, 0x12, 0x23, 0x33, 2, 0x15, 6, 9, 0x31}.data()),
              "madxiatifafia+=xiayixx");
}

TEST(StageExpression, MalformedTextGivesTheDefinedRecord) {
    struct Case { const char* text; Record want; };
    const Case cases[] = {
        {"", {4, 1, 1, 1, 4, 1, 1, 1, 1}},                // nothing: "m" with "x" everywhere
        {"q", {4, 1, 1, 1, 4, 1, 1, 1, 1}},               // unknown letters read as "x"
        {"dp3", {24, 1, 1, 1, 4, 1, 1, 1, 1}},
        {"m+a", {4, 1, 1, 1, 7, 1, 1, 1, 1}},             // "+" ends the colour term's letters
        {"asmtd", {11, 0, 1, 1, 4, 1, 1, 1, 2}},
        {"=dtia", {2, 0x32, 1, 1, 4, 1, 1, 1, 0}},
        {"l" "dddd" "+" "l" "tttt" "garbage", {26, 0, 0, 0, 26, 2, 2, 2, 0}},
        {"-anything", {}},
    };
    // Every case starts from nines, and each expected record replaces all nine bytes, so parsing
    // always writes the whole record.
    for (const Case& c : cases) EXPECT_EQ(parsed(c.text, Record{9, 9, 9, 9, 9, 9, 9, 9, 9}), c.want) << c.text;
    const std::string long_text(5000, 'a');
    // Text far longer than any expression still gives op 7 from its leading "a", as in "m+a".
    EXPECT_EQ(parsed(long_text.c_str())[0], 7);
}

TEST(StageExpression, EveryOperationAndArgumentRoundTrips) {
    // Twelve operation codes times six letters times four flag values times four slots gives 1152
    // records.
    const uint8_t codes[] = {9, 11, 24, 25, 5, 6, 8, 2, 7, 10, 4, 26};
    const uint8_t letters[] = {0, 1, 2, 3, 4, 5};
    for (uint8_t code : codes)
        for (uint8_t letter : letters)
            for (uint8_t flags : {0x00, 0x10, 0x20, 0x30}) {
                const uint8_t arg = uint8_t(letter | flags);
                for (int slot = 0; slot < 4; ++slot) {
                    Record r = {code, 1, 1, 1, code, 1, 1, 1, 1};
                    // Slot 0 varies the result byte (index 8). Slots 1 to 3 set the same argument
                    // in the colour and the alpha term.
                    if (slot == 0) r[8] = arg; else r[size_t(slot)] = r[size_t(4 + slot)] = arg;
                    const std::string text = stage_format(r.data());
                    // The one text that cannot come back: "a" with result "s" reads as "as".
                    if (code == 7 && slot == 0 && letter == 4) {
                        EXPECT_EQ(parsed(text.c_str())[0], 8) << text;
                        continue;
                    }
                    EXPECT_EQ(parsed(text.c_str()), r) << text;
                }
            }
}

TEST(StageExpression, ArgumentsOutsideTheLettersAreWrittenAsX) {
    // Arguments whose letter is above 5, such as 6, 15 or 0x1F, and a result of 9 are written as
    // "x".
    EXPECT_EQ(stage_format(Record{4, 6, 15, 0x1F, 4, 0, 0, 0, 9}.data()), "mxxxxi+mxddd");
}

}  // namespace
