#include "music/wave_tables.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace {

void build_sine(std::vector<float>& sine) {
    sine.resize(kWaveLength);
    const float step = static_cast<float>(2.0 * std::numbers::pi / kWaveLength);
    for (int k = 0; k < kWaveLength; ++k) {
        const float x = static_cast<float>(k) * step;
        sine[k] = static_cast<float>(std::sin(static_cast<double>(x)));
    }
}

// Builds one family top-down: table 127 is silent, each lower table inherits the one
// above and adds the harmonics that now fit below 15750 Hz, so each harmonic is summed
// once. Harmonic i weighs 0.5 / i^power; `step` 1 for all harmonics, 2 for odd.
void build_family(const std::vector<float>& sine, float* family, int power, int step) {
    std::memset(family + static_cast<size_t>(kWaveNotes - 1) * kWaveLength, 0,
                kWaveLength * sizeof(float));
    int i = 1;
    for (int n = kWaveNotes - 2; n >= 0; --n) {
        float* table = family + static_cast<size_t>(n) * kWaveLength;
        std::memcpy(table, table + kWaveLength, kWaveLength * sizeof(float));
        const float f = static_cast<float>(13.75 * std::exp2(n / 12.0));
        for (; i < 2048 && std::floor(static_cast<double>(i) * f) <= 15750.0; i += step) {
            const float a = 0.5f / static_cast<float>(power == 1 ? i : i * i);
            for (int k = 0; k < kWaveLength; ++k)
                table[k] += a * sine[(static_cast<size_t>(i) * k) % kWaveLength];
        }
    }
}

WaveTables build_tables() {
    WaveTables t;
    build_sine(t.sine);
    t.families.resize(static_cast<size_t>(3) * kWaveNotes * kWaveLength);
    // Saw, triangle, square.
    build_family(t.sine, t.families.data(), 1, 1);
    build_family(t.sine, t.families.data() + static_cast<size_t>(kWaveNotes) * kWaveLength, 2, 2);
    build_family(t.sine, t.families.data() + static_cast<size_t>(2) * kWaveNotes * kWaveLength, 1, 2);
    return t;
}

}  // namespace

const float* WaveTables::table(int mode, double note) const {
    if (mode < 1 || mode > 3) return sine.data();
    int n = 0;
    if (note >= kWaveNotes - 1) n = kWaveNotes - 1;
    else if (note > 0) n = static_cast<int>(note);  // truncation toward zero
    return family_table(mode, n);
}

const WaveTables& wave_tables() {
    static const WaveTables tables = build_tables();
    return tables;
}
