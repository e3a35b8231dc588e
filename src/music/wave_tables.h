// The oscillators' wave tables: one sine table and three band-limited families of 128
// tables (one per note), built once and shared read-only.
#pragma once
#include "music/synth_defs.h"

#include <cstddef>
#include <vector>

struct WaveTables {
    std::vector<float> sine;       // kWaveLength entries
    std::vector<float> families;   // 3 x kWaveNotes x kWaveLength entries, modes 1..3

    // The table that a unit of this mode plays at this note: the mode's family at the
    // note (clamped to 0..127) for modes 1..3, the sine table otherwise.
    const float* table(int mode, double note) const;
    const float* family_table(int mode, int note) const {
        return families.data() + (static_cast<size_t>(mode - 1) * kWaveNotes + note) * kWaveLength;
    }
};

// Built on first use; the contents never change.
const WaveTables& wave_tables();
