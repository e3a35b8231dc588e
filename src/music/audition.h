// Playing an instrument from the computer keyboard while it is being edited. Two rows of
// keys make a piano: Z S X D C V G B H N J M is one octave from C, Q 2 W 3 E R 5 T 6 Y 7 U
// the next; '-' and '=' move both an octave down and up. The notes sound on a synthesizer
// of their own (the song's is busy rendering), which reads the instrument's bytes afresh
// every frame, so that a value being dragged is heard at once on the notes that ring.
// Its blocks are mixed into the audio output's ring a little ahead of what the device
// plays, over the song if it plays.
#pragma once
#include "music/synth_defs.h"

#include <array>
#include <cstdint>

// Keys are the program's virtual-key numbers ('A'..'Z', '0'..'9', 0xBD '-', 0xBB '=').
constexpr uint32_t kOctaveDownKey = 0xBD;
constexpr uint32_t kOctaveUpKey = 0xBB;
constexpr int kAuditionKeys = 256;
using HeldKeys = std::array<bool, kAuditionKeys>;

// The note a piano key plays at `octave` (the lower row's C is note 12 x octave), or -1.
int audition_note(uint32_t key, int octave);
// The octave of the lower row, 0..8 (4: Z is C4, note 48).
int audition_octave();

// Once per frame: the keys held now. A key that went down starts its note, one that went
// up releases it; `instrument` is what the notes play from now on.
void audition_keys(const HeldKeys& held, const InstrumentDef& instrument);
// Renders the next `blocks` blocks of the audition (120 interleaved left/right frames each)
// into `out`.
void audition_render(float* out, int blocks);
// Whether anything is still to be heard: a voice, or an echo of one that ended lately.
bool audition_sounding();
// Mixes the audition into the audio output's ring ahead of the device's position
// (music_update_output calls it).
void audition_output();
// Silences and forgets everything.
void audition_reset();
