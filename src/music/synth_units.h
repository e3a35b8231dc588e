// The sound units of an instrument. Each runs over one block's mono work buffer; its
// parameters are converted once per block, the per-sample work is single precision.
#pragma once
#include "music/synth.h"

// Draws the noise resonator's 15-bit values (0..32767).
uint32_t noise_next(uint32_t& seed);

// Runs one unit slot of the given type and mode on `work` (kBlockFrames samples).
// `p` are the slot's four parameters from the voice's working copy; `pitch` the note.
// Types other than 1, 3, 5, 6 and 7 do nothing.
void run_unit(int type, int mode, const float* p, float pitch, UnitState& state,
              float* work, uint32_t& noise_seed);
