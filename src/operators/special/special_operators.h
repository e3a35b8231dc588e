// The operators of every category: Load (its input is the operator it names), Nop (a
// pass-through), Comment (a text on the page), ChannelAnim (one channel shaped for its
// input's evaluation) and Time (gates its input to a time window); their rows are in
// special_family.h.
#pragma once
#include <cstdint>
#include <span>

#include "document/operator.h"

#pragma pack(push, 1)
struct ChannelAnimParams {
    float position, amplitude, repeat, phase, offset;
    uint8_t mode, channel;
};
struct TimeParams {
    float start, length;
    uint8_t mode, chan_in, chan_out;
};
#pragma pack(pop)


// The signal of ChannelAnim's mode for a = Repeat x Position + Phase.
float channel_anim_shape(int mode, double a);
// Whether Time's mode passes channel value v for the window [start, start + length).
bool time_passes(int mode, float v, float start, float length);
