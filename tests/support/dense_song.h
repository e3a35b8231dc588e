// A dense song for the synthesizer's tests and benchmarks: 16 tracks of 8-note chords on
// instruments that use every unit type, modulation, LFOs and both echoes.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

#include "music/song_data.h"
#include "music/synth_defs.h"

namespace dense {

namespace L = synth_layout;

// Every unit type, both oscillator kinds on band-limited tables, all filter modes,
// modulation, LFOs and both echoes.
inline InstrumentDef dense_instrument(int t) {
    InstrumentDef d{};
    const int units[8][6] = {{1, 1, 128, 128, 0, 120},   {3, 2, 140, 131, 90, 118},
                             {5, 0, 150, 128, 200, 100}, {6, 0, 160, 60, 255, 0},
                             {6, 1, 80, 0, 200, 0},      {6, 2, 150, 180, 128, 0},
                             {7, 0, 140, 124, 1, 126},   {1, 3, 116, 140, 0, 110}};
    for (int k = 0; k < 8; ++k) {
        d[8 * k + L::kUnitType] = static_cast<uint8_t>(units[k][0]);
        d[8 * k + L::kUnitMode] = static_cast<uint8_t>(units[k][1]);
        for (int i = 0; i < 4; ++i) d[8 * k + L::kUnitP0 + i] = static_cast<uint8_t>(units[k][2 + i]);
    }
    const uint8_t voice[] = {120, static_cast<uint8_t>(t * 16), 60, 40, 60, 120, 150, 200, 120,
                             90, 140, 160, 200, 100, 0, 1, 130, 0, 255, 0, 2, 100, 30, 128};
    std::copy(std::begin(voice), std::end(voice), d.begin() + L::kVolume);
    const int mods[4][3] = {{8, 36, 92}, {4, 44, 140}, {5, 4, 135}, {2, 50, 150}};
    for (int s = 0; s < 4; ++s)
        for (int i = 0; i < 3; ++i) d[L::kModSlots + 3 * s + i] = static_cast<uint8_t>(mods[s][i]);
    d[L::kPolyphony] = 8;
    return d;
}

// 16 tracks playing 8-note chords every 12 ticks, each 9 ticks long.
inline std::vector<uint8_t> dense_song(int32_t ticks) {
    std::array<InstrumentDef, kTracks> instruments;
    std::array<std::vector<SongNote>, kTracks> tracks;
    for (int t = 0; t < kTracks; ++t) {
        instruments[t] = dense_instrument(t);
        for (int32_t tick = t % 3; tick < ticks; tick += 12)
            for (int v = 0; v < 8; ++v) tracks[t].push_back({36 + t * 2 + v * 3 + (tick / 12) % 5, tick, 9});
    }
    return song_build(instruments, tracks);
}

}  // namespace dense
