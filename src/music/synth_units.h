// The sound units of an instrument. A unit's parameters are converted once per block
// into a plan; the per-sample work is single precision. Units whose samples form a
// recursive chain (filters, resonators) also run for several voices side by side, one
// voice per vector lane, with exactly the arithmetic of a single voice.
#pragma once
#include "music/synth.h"

enum class UnitKind : uint8_t { kNone, kTable, kPhaseMod, kNoise, kLadder, kHighPass, kResonator, kClipper };
constexpr int kUnitKinds = static_cast<int>(UnitKind::kClipper) + 1;

// One unit slot's work for one block.
struct UnitPlan {
    UnitKind kind;
    const float* table;       // oscillators
    uint32_t inc;             // table oscillator's phase step
    std::array<float, 4> c;   // the kind's coefficients
};

// What a unit slot of the given type and mode runs.
UnitKind unit_kind(int type, int mode);
// Plans a unit slot of the given type and mode with parameters `p` (p0..p3 of the
// working copy) for a voice playing `pitch`. Types other than 1, 3, 5, 6 and 7 do nothing.
UnitPlan plan_unit(int type, int mode, const float* p, float pitch);

// The noise resonator's input for one block: 120 values of the 15-bit generator / 32767.
void draw_noise(uint32_t& seed, float* u);
uint32_t noise_next(uint32_t& seed);
// The generator's state after one block's draws from seed, in one step: voices reserve
// their draws in voice order and draw them later, each on its own.
uint32_t noise_skip_block(uint32_t seed);

// Runs a planned unit on one voice's work buffer (kBlockFrames samples); `noise` holds
// a noise unit's draws.
void run_unit(const UnitPlan& plan, UnitState& state, float* work, const float* noise);

constexpr int kLanes = 8;
struct UnitLane {
    const UnitPlan* plan;
    UnitState* state;
    float* work;
    const float* noise;
};
// Whether a kind gains from running voices side by side. The size-optimised player runs
// every voice on its own: the same samples without the lanes' code.
constexpr bool unit_runs_in_lanes([[maybe_unused]] UnitKind kind) {
#ifdef CORVANE_ONE_KERNEL_SET
    return false;
#else
    return kind == UnitKind::kNoise || kind == UnitKind::kLadder || kind == UnitKind::kHighPass ||
           kind == UnitKind::kResonator;
#endif
}
// Runs up to kLanes voices' units of one such kind together; each lane's result equals
// run_unit's.
void run_unit_lanes(UnitKind kind, const UnitLane* lanes, int count);
