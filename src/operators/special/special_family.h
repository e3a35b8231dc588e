// The special types' rows, declared once: the registry lists them all (operators/registry.h);
// the small player selects those its export uses at compile time (operators/family_rows.h).
#pragma once
#include "document/animation.h"
#include "document/evaluate.h"
#include "operators/special/special_operators.h"

namespace special_family {

// Load and Nop have only a header; their computes just evaluate the first input.
inline constexpr ParamDescriptor load_rows[] = {row_header("Load"), row_end()};
inline constexpr ParamDescriptor nop_rows[] = {row_header("Nop"), row_end()};
inline constexpr ParamDescriptor comment_rows[] = {row_header("Comment"), row_text("Comment", TextKind::None), row_end()};

// Mode values select the cases of channel_anim_shape in special_operators.cpp.
inline constexpr ChoiceItem channel_anim_modes[] = {
    {0, "Linear"}, {1, "Ramp up"}, {2, "Ramp down"}, {3, "Sine"}, {4, "Triangle"}, {5, "Rectangle"}, {0, nullptr},
};
inline constexpr ParamDescriptor channel_anim_rows[] = {
    row_header("ChannelAnim"),
    row_float("Position", nullptr, F16_ZERO),
    row_float("Amplitude", nullptr, F16_ONE),
    row_float("Repeat", nullptr, F16_ONE),
    row_float("Phase", nullptr, F16_ZERO),
    row_float("Offset", nullptr, F16_ZERO),
    row_choice("Mode", channel_anim_modes, 0xFF),
    row_hidden("Mode", 0),
    row_byte("Channel", nullptr, 0),
    row_end(),
};

// Mode values select the cases of time_passes in special_operators.cpp.
inline constexpr ChoiceItem time_modes[] = {
    {0, "Pass range"}, {1, "Block range"}, {2, "Pass before start"}, {3, "Pass after start"},
    {4, "Pass after end"}, {5, "Always"}, {6, "Never"}, {0, nullptr},
};
inline constexpr ParamDescriptor time_rows[] = {
    row_header("Time"),
    row_float("Start", nullptr, F16_ZERO),
    row_float("Length", nullptr, F16_ONE),
    row_choice("Mode", time_modes, 0xFF),
    row_hidden("Mode", 0),
    row_byte("Chan in", nullptr, 0),
    row_byte("Chan out", nullptr, 0),
    row_end(),
};

// With no inputs nothing is evaluated; inputs beyond the first are never evaluated here.
inline void evaluate_first_input(ParameterBlock& block) {
    if (block.input_count > 0) evaluate(*block.inputs[0]);
}

// The shaped value lives in the channel only while the input is evaluated and is then restored, so
// the rest of the graph sees the old value. Example: Repeat 2, Position 0.3, Phase 0.1 give a =
// 0.7; Triangle gives 0.6, and Amplitude 2 with Offset 1 stores 2.2.
inline void channel_anim(ParameterBlock& block) {
    const ChannelAnimParams& p = params<ChannelAnimParams>(block);
    const float saved = channels()[p.channel];
    const double a = static_cast<double>(p.repeat) * p.position + p.phase;
    channels()[p.channel] = channel_anim_shape(p.mode, a) * p.amplitude + p.offset;
    evaluate_first_input(block);
    channels()[p.channel] = saved;
}

// When the gate fails, the input is not evaluated at all.
inline void time_window(ParameterBlock& block) {
    const TimeParams& p = params<TimeParams>(block);
    const float v = channels()[p.chan_in];
    if (!time_passes(p.mode, v, p.start, p.length)) return;
    const float saved = channels()[p.chan_out];
    // chan_out gets progress through the window: Start 2, Length 4 and v = 3 give 0.25, and a
    // Length of zero or less gives 0. v is read before the write, so Chan in may equal Chan out.
    channels()[p.chan_out] = p.length > 0 ? (v - p.start) / p.length : 0.0f;
    evaluate_first_input(block);
    channels()[p.chan_out] = saved;
}

// The five floats, then the Mode and Channel bytes.
inline constexpr uint8_t channel_anim_layout[] = {LC_FLOAT, 0, 0, 0, LC_FLOAT, 0, 0, 0, LC_FLOAT, 0, 0, 0,
                                           LC_FLOAT, 0, 0, 0, LC_FLOAT, 0, 0, 0, LC_BYTE, LC_BYTE, LC_END};
// Start and Length, then the Mode, Chan in and Chan out bytes.
inline constexpr uint8_t time_layout[] = {LC_FLOAT, 0, 0, 0, LC_FLOAT, 0, 0, 0, LC_BYTE, LC_BYTE, LC_BYTE, LC_END};

// Only ChannelAnim and Time carry layouts, where each float is LC_FLOAT plus three zero bytes.
// Comment has no compute, and Time's rule_adopt names CAT_SCENE and CAT_ENGINE where the others
// pass none.
inline constexpr OperatorType types[] = {
    operator_type<load_rows>(0xFFFF, "Load - L", kMenuAll, rule_adopt(), evaluate_first_input, KIND_LOAD),
    operator_type<nop_rows>(0xFFFE, "Nop - N", kMenuAll, rule_adopt(), evaluate_first_input, KIND_NOP),
    operator_type<comment_rows>(0xFFFD, "Comment", kMenuAll, rule_none()),
    with_layout<channel_anim_rows, channel_anim_layout>(operator_type<channel_anim_rows, ChannelAnimParams>(
        0xFFFC, "ChannelAnim - W", 3, rule_adopt(), channel_anim)),
    with_layout<time_rows, time_layout>(operator_type<time_rows, TimeParams>(
        0xFFFB, "Time - E", 3, rule_adopt(CAT_SCENE, CAT_ENGINE), time_window)),
};

}  // namespace special_family
