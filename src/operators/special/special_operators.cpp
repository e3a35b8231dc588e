/*
 * Maps ChannelAnim's mode to a waveform value and Time's mode to a pass-or-block decision, for the
 * computes in special_family.h.
 */
#include "operators/special/special_operators.h"

#include <cmath>
#include <numbers>


float channel_anim_shape(int mode, double a) {
    // std::fmod keeps the sign of a, so a = −0.25 gives f = −0.25 and Ramp up returns −0.25.
    const double f = std::fmod(a, 1.0);
    switch (mode) {
    case 0: return static_cast<float>(a);
    case 1: return static_cast<float>(f);
    case 2: return static_cast<float>(1.0 - f);
    case 3: return static_cast<float>(std::sin(2.0 * std::numbers::pi * a));
    case 4: return static_cast<float>(f < 0.5 ? 2.0 * f : 2.0 * (1.0 - f));
    case 5: return f >= 0.5 ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

bool time_passes(int mode, float v, float start, float length) {
    switch (mode) {
    case 0: return start <= v && v < start + length;
    // Mode 1 is the negation of mode 0.
    case 1: return v < start || v >= start + length;
    case 2: return v < start;
    case 3: return v >= start;
    case 4: return v >= start + length;
    case 5: return true;
    default: return false;
    }
}
