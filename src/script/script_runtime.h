// The objects compiled scripts refer to by absolute address: the shared random
// generator, the helper routines behind NRND, FACT and POW, the truncation masks of INT,
// four float constants and the processor feature word. They live in the script
// machine's guest memory; the helpers sit at trap addresses.
#pragma once
#include <cstdint>

// Guest addresses of the runtime objects, fixed for the whole program run.
struct ScriptRuntimeAddresses {
    uint32_t rng_seed;
    uint32_t float_one, float_minus_one, float_half, float_2_pow_minus_15;
    uint32_t trunc_masks;
    uint32_t gauss, gamma, pow;
};

struct ScriptRuntime {
    bool ready = false;
    ScriptRuntimeAddresses addr{};
    uint32_t cpu_features = 0;   // identification function 1, EDX; read at the first compile
    bool gauss_cached = false;   // second value of the last normal pair
    double gauss_value = 0;

    // Seed back to 2, the normal-variate cache emptied, the feature word read again.
    void reset();
};

ScriptRuntime& script_runtime();

// Sets up guest memory (constants, masks, helper traps) and reads the processor features
// once; later calls only return the addresses. False when the machine is unavailable.
bool script_runtime_init();

// The generator state in guest memory (initially 2, never reseeded by compiles).
uint32_t& script_rng_seed();
// One generator step; returns the step's output 0..32767.
uint32_t script_rng_step();

// The standard feature flags of the host processor (0 when it cannot report them).
uint32_t read_cpu_features();

// The truncation masks, 2048 pairs {low-word mask, high-word mask} by biased exponent.
const uint32_t* trunc_mask_table();

// Helpers called by generated code (results in extended precision, as left in ST(0)).
long double script_gauss();
long double script_pow(double a, double b);
