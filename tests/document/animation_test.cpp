/*
 * Tests parameter animations, entries that drive one value of an operator's runtime area from a
 * channel. They cover adding (one entry per target, sorted, at most eight), refusal of targets
 * that do not start a value, saturating conversion on apply, capture and restore of bases, target
 * names and their lookup, and the ChannelAnim shapes and Time windows. ChannelOperators makes a
 * probe operator the input of a ChannelAnim or Time and reads through seen the channels the probe
 * got while it ran.
 */
#include <cmath>
#include <cstring>

#include "doc_fixture.h"
#include "document/evaluate.h"
#include "document/flt16.h"
#include "document/linking.h"
#include "document/project_file.h"
#include "operators/special/special_operators.h"

using Animation = DocFixture;

namespace {

// A test operator that records the channels it sees when computed.
float seen[4];
// Copies the first four channels, so tests can check them after evaluate has put the channels
// back.
void record_channels(ParameterBlock&) {
    for (int i = 0; i < 4; ++i) seen[i] = channels()[i];
}

}  // namespace

TEST_F(Animation, AddingCreatesOneEntryPerTargetUpToEight) {
    std::unique_ptr<Operator> op(create_operator(771));  // mesh Transform: Rotate at 12
    // Adding the same three targets a second time adds nothing: the count stays 3.
    for (int k = 0; k < 3; ++k) add_animation(*op, 12 + 4 * k);
    for (int k = 0; k < 3; ++k) add_animation(*op, 12 + 4 * k);
    ASSERT_EQ(op->block.anim_count, 3);
    EXPECT_EQ(op->block.anims[0].target, 12);
    EXPECT_EQ(op->block.anims[2].target, 20);
    // Code 1024 is the flt16 code of 1.0, the default amplitude.
    EXPECT_EQ(op->block.anims[1].amplitude_code, 1024u);
    // Targets 36 down to 0 in steps of 4 bring seven new ones beside 12, 16 and 20; the list stops
    // at eight and stays sorted by target.
    for (int t = 0; t < 40; t += 4) add_animation(*op, 36 - t);
    EXPECT_EQ(op->block.anim_count, 8);
    for (int i = 1; i < 8; ++i) EXPECT_LT(op->block.anims[i - 1].target, op->block.anims[i].target);
    std::unique_ptr<Operator> blend(create_operator(525));  // no runtime area
    add_animation(*blend, 0);
    EXPECT_EQ(blend->block.anim_count, 0);
}

TEST_F(Animation, ApplyConvertsBySaturatingToTheTargetType) {
    std::unique_ptr<Operator> op(create_operator(-4));  // ChannelAnim: floats, Mode, Channel
    ParameterBlock& b = op->block;
    b.data[21] = 200;  // Channel
    add_animation(*op, 21);
    add_animation(*op, 4);  // Amplitude, a float
    // Entries are sorted by target, so anims[1] is Channel at 21 and its base is the 200 set
    // above.
    capture_bases(b);
    EXPECT_EQ(b.anims[1].base, 200.0f);
    struct Case { float channel; uint8_t byte; };
    // Channel 0 is added to the base and the sum saturates to a byte: 200 + 100 gives 255, 200 -
    // 300 gives 0, 200 - 50 gives 150, and NaN ends at 255.
    for (const Case c : {Case{100, 255}, Case{-300, 0}, Case{-50, 150}, Case{std::nanf(""), 255}}) {
        channels()[0] = c.channel;
        apply_animations(b);
        EXPECT_EQ(b.data[21], c.byte) << c.channel;
    }
    channels()[0] = 2.5f;
    apply_animations(b);
    // The float target gets base 1.0 plus 2.5.
    EXPECT_EQ(params<ChannelAnimParams>(b).amplitude, 3.5f);
    restore_bases(b);
    EXPECT_EQ(b.data[21], 200);
    EXPECT_EQ(params<ChannelAnimParams>(b).amplitude, 1.0f);
}

TEST_F(Animation, TargetsOutsideTheAreaOrOnSkippedBytesAreLeftAlone) {
    std::unique_ptr<Operator> op(create_operator(524));  // Text: bytes, shorts, pad, strings
    ParameterBlock& b = op->block;
    const std::vector<uint8_t> before = op->runtime_area;
    // Entries are written straight into anims, past add_animation's checks.
    b.anims[0] = {9, 0, 7.0f, 1.0f, 1024};       // pad byte: left alone
    b.anims[1] = {27, 0, 7.0f, 1.0f, 1024};      // last byte of a pointer slot
    b.anims[2] = {0xFFFF, 0, 7.0f, 1.0f, 1024};  // beyond the area
    b.anim_count = 3;
    channels()[0] = 1.0f;
    apply_animations(b);
    restore_bases(b);
    capture_bases(b);
    // None of apply, restore and capture touched a byte of the area.
    EXPECT_EQ(op->runtime_area, before);
}

TEST_F(Animation, TargetTextsAndTheirLookup) {
    std::unique_ptr<Operator> op(create_operator(7));  // Camera: Position xyz at 0
    EXPECT_EQ(target_text(*op, 4, false), "Position.y");
    EXPECT_EQ(target_text(*op, 24, false), "FOV.0");
    EXPECT_EQ(target_text(*op, 29, false), "Mode.0");
    // An offset with no row is shown as + and four hex digits, with an h suffix when asked.
    EXPECT_EQ(target_text(*op, 0x40, false), "+0040");
    EXPECT_EQ(target_text(*op, 0x40, true), "+0040h");
    struct Case { const char* text; int offset; bool found; };
    const Case cases[] = {
        {"Position.z", 8, true}, {"Position.q", 0, true}, {"Rotation.x", 12, true},
        {"Id", 28, true}, {"Nothing.x", 0, false}, {"Pos.x", 0, false},
    };
    // An unknown component such as q falls back to the row's start, a bare row name gives its
    // offset, and only whole row names match, so Pos.x is not found.
    for (const Case& c : cases) {
        const ParamRef ref = find_parameter_by_name(*op, c.text);
        EXPECT_EQ(ref.row != nullptr, c.found) << c.text;
        if (ref.row) {
            EXPECT_EQ(ref.offset, c.offset) << c.text;
        }
    }
}

TEST_F(Animation, RemovingKeepsTheOthersInOrder) {
    std::unique_ptr<Operator> op(create_operator(771));
    for (int t : {0, 4, 8}) add_animation(*op, t);
    // Removing index 1 shifts target 8 down to index 1.
    remove_animation(op->block, 1);
    ASSERT_EQ(op->block.anim_count, 2);
    EXPECT_EQ(op->block.anims[0].target, 0);
    EXPECT_EQ(op->block.anims[1].target, 8);
}

TEST_F(Animation, ChannelAnimShapes) {
    struct Case { int mode; double a; float w; };
    const Case cases[] = {
        {0, 2.5, 2.5f}, {1, 2.25, 0.25f}, {2, 2.25, 0.75f}, {3, 0.25, 1.0f}, {4, 0.25, 0.5f},
        {4, 0.75, 0.5f}, {5, 0.75, 1.0f}, {5, -0.25, 0.0f}, {9, 1.0, 0.0f},
    };
    // Mode 0 passes the phase through, mode 1 keeps 0.25 of 2.25, and mode 9, with no shape, gives
    // 0.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(channel_anim_shape(c.mode, c.a), c.w) << c.mode << " " << c.a;
}

TEST_F(Animation, TimeWindows) {
    struct Case { int mode; float v, start, length; bool passes; };
    const Case cases[] = {
        {0, 3, 1, 2, false}, {0, 2, 1, 2, true}, {0, 1, 1, 0, false}, {1, 3, 1, 2, true},
        {2, 0.5f, 1, 2, true}, {3, 1, 1, 2, true}, {4, 3, 1, 2, true}, {5, -9, 1, 0, true}, {6, 2, 1, 2, false},
    };
    // Mode 0 with start 1 and length 2 lets 2 pass but not 3, and passes nothing with length 0;
    // mode 6 passes nothing.
    for (const Case& c : cases) EXPECT_EQ(time_passes(c.mode, c.v, c.start, c.length), c.passes) << c.mode << " " << c.v;
}

// The overrides of ChannelAnim and Time hold exactly while their input is evaluated.
class ChannelOperators : public DocFixture {
protected:
    // A scene-category type whose compute records the channels and counts its runs.
    static inline int probe_runs = 0;
    // The probe counts its runs, so a test can tell whether Time evaluated its input at all.
    static void probe_compute(ParameterBlock& block) {
        record_channels(block);
        ++probe_runs;
    }
    // No parameter rows, only a header and the end marker.
    static constexpr ParamDescriptor probe_rows[] = {row_header("Probe"), row_end()};
    static constexpr OperatorType probe_type = operator_type<probe_rows>(0x10003, nullptr, kMenuNone, rule_none(), probe_compute);
    Operator* top = nullptr;

    // The probe is added first, then the tested operator at row 1; the assertion checks that
    // relinking made it valid.
    void build(int32_t id) {
        OperatorPage& p = page();
        probe_runs = 0;
        p.add(std::make_unique<Operator>(probe_type));
        top = put(p, id, 0, 1);
        relink_document();
        ASSERT_EQ(top->state, STATE_VALID);
        // -1 marks channels the probe never recorded.
        for (float& s : seen) s = -1;
    }
};

TEST_F(ChannelOperators, ChannelAnimSineOverridesItsChannel) {
    build(-4);
    set_edit_float(*top, "Position", 0, 0.25f);
    set_edit_float(*top, "Amplitude", 0, 2.0f);
    set_edit_float(*top, "Offset", 0, 1.0f);
    set_edit_byte(*top, "Mode", 0, 3);
    set_edit_byte(*top, "Channel", 0, 2);
    // The setters write the edit area; sync_parameters carries the values into the block before
    // evaluate.
    sync_parameters(*top);
    channels()[2] = 42.0f;
    evaluate(top->block);
    // 3.0 fits offset 1 plus amplitude 2 times the mode-3 shape at 0.25, which ChannelAnimShapes
    // gives as 1; channel 2 is back to 42 afterwards.
    EXPECT_FLOAT_EQ(seen[2], 3.0f);
    EXPECT_EQ(channels()[2], 42.0f);
}

TEST_F(ChannelOperators, ChannelAnimPositionFollowsItsAnimation) {
    build(-4);
    set_edit_byte(*top, "Channel", 0, 3);
    sync_parameters(*top);
    add_animation(*top, 0);  // Position from channel 0, Linear mode
    // Capturing makes Position's base its current value before channel 0 drives it; with the
    // default amplitude, 1.5 on channel 0 reaches channel 3.
    capture_bases(top->block);
    channels()[0] = 1.5f;
    evaluate(top->block);
    EXPECT_FLOAT_EQ(seen[3], 1.5f);
}

TEST_F(ChannelOperators, TimePassesWithALocalTime) {
    build(-5);
    set_edit_float(*top, "Start", 0, 1.0f);
    set_edit_float(*top, "Length", 0, 2.0f);
    set_edit_byte(*top, "Chan out", 0, 1);
    sync_parameters(*top);
    channels()[1] = 9.0f;
    channels()[0] = 3.0f;
    // At time 3 the window from 1 of length 2 is closed and the probe does not run; at 2 it runs
    // and sees 0.5 on channel 1, which fits (2 - 1) / 2.
    evaluate(top->block);
    EXPECT_EQ(probe_runs, 0);
    channels()[0] = 2.0f;
    evaluate(top->block);
    EXPECT_EQ(probe_runs, 1);
    EXPECT_FLOAT_EQ(seen[1], 0.5f);
    EXPECT_EQ(channels()[1], 9.0f);

    set_edit_float(*top, "Length", 0, 0.0f);
    set_edit_byte(*top, "Mode", 0, 5);
    sync_parameters(*top);
    // Mode 5 passes even with length 0, and the probe then sees local time 0.
    evaluate(top->block);
    EXPECT_EQ(probe_runs, 2);
    EXPECT_EQ(seen[1], 0.0f);
}

// A crafted project: targets inside a float, inside the Engine's code element, past the
// Light's 21-byte area, beside the good ones (Position.y and Id). Loading keeps only these.
TEST_F(Animation, LoadingDropsTargetsThatAreNotTheStartOfAValue) {
    LoadReport report;
    ASSERT_TRUE(project_load(std::string(CORVANE_TEST_DATA) + "/document/fixtures/bad_anim_targets.opg", false, report))
        << report.error;
    const auto& ops = document().pages.at(0)->operators;
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(ops[1]->block.anim_count, 0);  // Engine: "+0000" and "+0002" both in the code
    const ParameterBlock& light = ops[2]->block;
    ASSERT_EQ(light.anim_count, 2);
    // The kept ones, Position.y at 4 and Id at 20, keep their channels 4 and 5.
    EXPECT_EQ(light.anims[0].target, 4);
    EXPECT_EQ(light.anims[0].channel, 4);
    EXPECT_EQ(light.anims[1].target, 20);
    EXPECT_EQ(light.anims[1].channel, 5);
}

TEST_F(Animation, AddingRefusesTargetsThatAreNotTheStartOfAValue) {
    std::unique_ptr<Operator> light(create_operator(0x10008));  // floats 0..15, bytes 16..20
    std::unique_ptr<Operator> engine(create_operator(1537));    // one code element
    std::unique_ptr<Operator> camera(create_operator(0x10007));  // Id byte 28, hidden Mode byte 29
    // Light floats span 0..15, so 2 and 13 fall inside a float; 21 and -1 lie outside the area;
    // the Engine's code element takes no target; Camera's hidden Mode byte 29 is refused beside Id
    // at 28.
    const struct { Operator* op; int target; bool added; } cases[] = {
        {light.get(), 0, true}, {light.get(), 2, false}, {light.get(), 13, false}, {light.get(), 20, true},
        {light.get(), 21, false}, {light.get(), -1, false}, {engine.get(), 0, false}, {engine.get(), 2, false},
        {camera.get(), 28, true}, {camera.get(), 29, false},
    };
    for (const auto& c : cases) EXPECT_EQ(add_animation(*c.op, c.target), c.added) << c.target;
    EXPECT_EQ(light->block.anim_count, 2);
    EXPECT_EQ(engine->block.anim_count, 0);
}
