#include "music/synth_units.h"

#include "music/conversions.h"
#include "music/wave_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double kPi = std::numbers::pi;

// The unit's note: p0 and p1 as coarse and fine offsets from the voice's pitch.
double unit_note(const float* p, float pitch) {
    return (static_cast<double>(p[0]) - 128.0) + (static_cast<double>(p[1]) - 128.0) / 128.0 +
           static_cast<double>(pitch);
}

// A centre frequency as a share of 22050 Hz, kept inside the stable range.
double centre(double note) {
    return std::clamp(std::exp2(note / 12.0) * 0.00074156921, 0.0001, 0.9999);
}

// Whole part of a positive rate, wrapped to 32 bits; rates beyond 2^64 or not a number
// give 0 (the oscillator stands still).
uint32_t wrap_u32(double x) {
    if (!(x >= 0.0 && x < 18446744073709551616.0)) return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(x));
}

// Low 12 bits of a phase truncated toward zero; phases beyond 2^62 or not a number read 0.
int table_index(float phase) {
    if (!(std::fabs(phase) < 4.6e18f)) return 0;
    return static_cast<int>(static_cast<int64_t>(phase) & (kWaveLength - 1));
}

void table_oscillator(int mode, const float* p, float pitch, UnitState& st, float* work) {
    const double note = unit_note(p, pitch);
    const float* tab = wave_tables().table(mode, note);
    const uint32_t inc = wrap_u32(std::exp2(note / 12.0) * 388.79584);
    const float amp = conv_gain(p[3]);
    uint32_t phase = st.phase;
    for (int n = 0; n < kBlockFrames; ++n) {
        work[n] += amp * tab[(phase >> 8) & (kWaveLength - 1)];
        phase += inc;
    }
    st.phase = phase;
}

void pm_oscillator(int mode, const float* p, float pitch, UnitState& st, float* work) {
    const double note = unit_note(p, pitch);
    const float* tab = wave_tables().table(mode, note);
    const double rate = std::exp2(note / 12.0) * 1.5187337;
    const float freq = static_cast<float>(rate);
    const float depth = static_cast<float>(rate * p[2] / 255.0);
    const float amp = conv_gain(p[3]);
    float phase = st.mem[0];
    for (int n = 0; n < kBlockFrames; ++n) {
        phase += freq + depth * work[n];
        work[n] = amp * tab[table_index(phase)];
    }
    st.mem[0] = phase;
}

// Coefficients of the two-pole resonator at centre w with pole radius r.
struct Resonator {
    float g, c1, c2;
};

Resonator resonator(double w, double r) {
    const double c = std::cos(kPi * w);
    const double g = (1.0 - r) * std::sqrt(std::max(0.0, r * (r - 4.0 * c * c + 2.0) + 1.0));
    return {static_cast<float>(g), static_cast<float>(2.0 * r * c), static_cast<float>(r * r)};
}

void noise_resonator(const float* p, float pitch, UnitState& st, float* work, uint32_t& seed) {
    const Resonator k = resonator(centre(unit_note(p, pitch)), p[2] / 256.0);
    const float amp = conv_gain(p[3]);
    float y1 = st.mem[0], y2 = st.mem[1];
    for (int n = 0; n < kBlockFrames; ++n) {
        const float u = static_cast<float>(noise_next(seed)) / 32767.0f;
        const float y = k.g * (u - 0.5f) + k.c1 * y1 - k.c2 * y2 + 1e-24f;
        y2 = y1;
        y1 = y;
        work[n] += amp * y;
    }
    st.mem[0] = y1;
    st.mem[1] = y2;
}

// Four-pole ladder low-pass with a soft-saturated last stage.
void ladder_lowpass(double w, const float* p, float wet, UnitState& st, float* work) {
    const double kd = 3.6 * w - 1.6 * w * w - 1.0;
    const double pd = (kd + 1.0) / 2.0;
    const float k = static_cast<float>(kd);
    const float pp = static_cast<float>(pd);
    const float q = static_cast<float>(std::exp2((1.0 - pd) * 1.9999344) * p[1] / 255.0);
    float xprev = st.mem[0], y1 = st.mem[1], y2 = st.mem[2], y3 = st.mem[3], y4 = st.mem[4];
    for (int n = 0; n < kBlockFrames; ++n) {
        const float x = work[n];
        const float xi = x - q * y4;
        const float y1n = (xi + xprev) * pp - k * y1;
        const float y2n = (y1n + y1) * pp - k * y2;
        const float y3n = (y2n + y2) * pp - k * y3;
        float y4n = (y3n + y3) * pp - k * y4;
        y4n = y4n - y4n * y4n * y4n / 6.0f;
        xprev = xi;
        y1 = y1n;
        y2 = y2n;
        y3 = y3n;
        y4 = y4n;
        work[n] = x + wet * (y4n - x);
    }
    st.mem = {xprev, y1, y2, y3, y4, 0.0f};
}

// Four cascaded one-pole high-pass stages.
void highpass4(double w, float wet, UnitState& st, float* work) {
    const double om = kPi * w;
    const double ad = 1.0 / (1.0 + om);
    const float a = static_cast<float>(ad);
    const float b = static_cast<float>((1.0 - om) * ad);
    for (int n = 0; n < kBlockFrames; ++n) {
        const float x = work[n];
        float in = x;
        float prev_in = st.mem[0];
        st.mem[0] = x;
        for (int j = 1; j <= 4; ++j) {
            const float out = a * (in - prev_in) + b * st.mem[j];
            prev_in = st.mem[j];
            st.mem[j] = out;
            in = out;
        }
        work[n] = x + wet * (in - x);
    }
}

void resonator_filter(double w, const float* p, float wet, UnitState& st, float* work) {
    const Resonator k = resonator(w, p[1] / 256.0);
    float y1 = st.mem[0], y2 = st.mem[1];
    for (int n = 0; n < kBlockFrames; ++n) {
        const float x = work[n];
        const float y = k.g * x + k.c1 * y1 - k.c2 * y2 + 1e-24f;
        y2 = y1;
        y1 = y;
        work[n] = x + wet * (y - x);
    }
    st.mem[0] = y1;
    st.mem[1] = y2;
}

void filter(int mode, const float* p, UnitState& st, float* work) {
    // The cutoff does not follow the voice's pitch: p0 = 105 is 440 Hz.
    const double w = centre(static_cast<double>(p[0]) - 48.0);
    const float wet = static_cast<float>(p[2] / 255.0);
    if (mode == 0) ladder_lowpass(w, p, wet, st, work);
    else if (mode == 1) highpass4(w, wet, st, work);
    else resonator_filter(w, p, wet, st, work);
}

void clipper(const float* p, float* work) {
    const float pre = conv_gain(p[0]);
    const float limit = conv_gain(p[1]);
    const float mix = p[2];
    const float post = conv_gain(p[3]);
    for (int n = 0; n < kBlockFrames; ++n) {
        const float x = work[n];
        const float c = std::min(std::max(pre * x, -limit), limit);
        work[n] = post * (x + mix * (c - x));
    }
}

}  // namespace

uint32_t noise_next(uint32_t& seed) {
    seed = seed * 214013u + 2531011u;
    return (seed >> 16) & 0x7FFFu;
}

void run_unit(int type, int mode, const float* p, float pitch, UnitState& state, float* work,
              uint32_t& noise_seed) {
    switch (type) {
    case 1: table_oscillator(mode, p, pitch, state, work); break;
    case 3: pm_oscillator(mode, p, pitch, state, work); break;
    case 5: noise_resonator(p, pitch, state, work, noise_seed); break;
    case 6: filter(mode, p, state, work); break;
    case 7: clipper(p, work); break;
    default: break;
    }
}
