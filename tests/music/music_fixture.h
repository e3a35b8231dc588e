// Small instruments and songs for the music tests.
#pragma once
#include "music/music.h"
#include "music/music_lifecycle.h"
#include "music/sequencer.h"
#include "music/synth.h"

#include <gtest/gtest.h>

namespace test_music {

namespace L = synth_layout;

// A sine at unit gain through envelope 0 with a 7.8 ms attack, 1 s decay to full
// sustain and long half-lives: the voice holds its level.
inline InstrumentDef sine_instrument(uint8_t polyphony = 8) {
    InstrumentDef d{};
    d[L::kUnitType] = 1;      // table oscillator
    d[L::kUnitMode] = 0;      // plain sine
    d[L::kUnitP0] = 128;
    d[L::kUnitP0 + 1] = 128;
    d[L::kUnitP0 + 3] = 128;  // amp 1
    d[L::kVolume] = 128;
    d[L::kPan] = 0;
    const uint8_t env[5] = {0, 140, 255, 255, 255};
    for (int i = 0; i < 5; ++i) d[L::kEnvelope0 + i] = d[L::kEnvelope1 + i] = env[i];
    d[L::kPolyphony] = polyphony;
    return d;
}

inline void set_unit(InstrumentDef& d, int slot, int type, int mode, int p0, int p1, int p2, int p3) {
    const int at = slot * L::kUnitBytes;
    d[at + L::kUnitType] = static_cast<uint8_t>(type);
    d[at + L::kUnitMode] = static_cast<uint8_t>(mode);
    const int p[4] = {p0, p1, p2, p3};
    for (int i = 0; i < 4; ++i) d[at + L::kUnitP0 + i] = static_cast<uint8_t>(p[i]);
}

inline void set_mod(InstrumentDef& d, int slot, int source, int destination, int amount) {
    const int at = L::kModSlots + 3 * slot;
    d[at] = static_cast<uint8_t>(source);
    d[at + 1] = static_cast<uint8_t>(destination);
    d[at + 2] = static_cast<uint8_t>(amount);
}

using Instruments = std::array<InstrumentDef, kTracks>;
using Tracks = std::array<std::vector<SongNote>, kTracks>;

inline std::vector<uint8_t> make_song(const Instruments& instruments, const Tracks& tracks) {
    return song_build(instruments, tracks);
}

// Resets the process-wide music state before and after each test.
class MusicTest : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
    static void reset_all() { music_layer_reset(); }
    // Loads a bank (track t plays instrument t) and initialises the synthesizer.
    static void init_synth(const Instruments& instruments) {
        synth_set_bank(std::span(reinterpret_cast<const uint8_t*>(instruments.data()),
                                 sizeof(instruments)));
        synth_init();
    }
    static std::array<float, 2 * kBlockFrames> render_block() {
        std::array<float, 2 * kBlockFrames> out;
        synth_render_block(out.data());
        return out;
    }
    static const SynthVoice& voice(int i) { return synth_state().voices[i]; }
};

}  // namespace test_music
