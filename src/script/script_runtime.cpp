/*
 * Lays out the objects generated code reaches by address in guest memory: four floats, a 2048-pair
 * mask table, the generator seed, and three traps back to the host helpers. script_rng_seed and
 * trunc_mask_table both go through script_runtime_init, so whichever runs first does the setup.
 * script_gauss draws from the shared generator and caches a second value, which is saved and
 * restored with the machine's host state.
 */
#include "script/script_runtime.h"

#include "platform/ia32/layout.h"
#include "platform/ia32/machine.h"
#include "script/builtins.h"

#include <cpuid.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kSeedAddr = ia32::kDataBase;
constexpr uint32_t kFloatsAddr = ia32::kRodataBase;
constexpr uint32_t kMasksAddr = ia32::kRodataBase + 0x1000;
constexpr uint32_t kInitialSeed = 2;

// Entry e keeps only the integer part of a double with biased exponent e. For e=1023, s=20 gives
// high=0xFFF00000 and low=0; e=1044 gives s=-1, low=0xFFFFFFFE and high all ones. Below e=1023
// both masks are zero, and from e=1075 both are all ones.
void build_masks(uint32_t* table) {
    for (int e = 0; e < 2048; ++e) {
        const int s = 1043 - e;
        uint32_t low = 0, high = 0;
        if (s >= 21) high = 0;
        else if (s >= 1) high = 0xFFFFFFFFu << s;
        else if (s == 0) high = 0xFFFFFFFFu;
        else if (s >= -31) { low = 0xFFFFFFFFu << (32 + s); high = 0xFFFFFFFFu; }
        else { low = 0xFFFFFFFFu; high = 0xFFFFFFFFu; }
        table[2 * e] = low;
        table[2 * e + 1] = high;
    }
}

void write_floats(uint8_t* p) {
    const float values[4] = {1.0f, -1.0f, 0.5f, 0.000030517578125f};
    std::memcpy(p, values, sizeof values);
}

long double trap_gauss(void*, const double*) { return script_gauss(); }
long double trap_gamma(void*, const double* a) { return script_gamma(a[0]); }
long double trap_pow(void*, const double* a) { return script_pow(a[0], a[1]); }

}  // namespace

ScriptRuntime& script_runtime() {
    static ScriptRuntime state;
    return state;
}

// The seed is rewritten only once setup is done, because script_rng_seed would otherwise start the
// setup itself.
void ScriptRuntime::reset() {
    gauss_cached = false;
    gauss_value = 0;
    cpu_features = read_cpu_features();
    if (ready) script_rng_seed() = kInitialSeed;
}

bool script_runtime_init() {
    ScriptRuntime& rt = script_runtime();
    // A failed setup is not remembered: ready stays false, and the next call writes the memory and
    // adds the traps again.
    if (rt.ready) return true;
    ia32::Machine& m = ia32::machine();
    if (!m.ok()) return false;
    write_floats(m.host(kFloatsAddr));
    build_masks(reinterpret_cast<uint32_t*>(m.host(kMasksAddr)));
    std::memcpy(m.host(kSeedAddr), &kInitialSeed, 4);
    rt.addr.rng_seed = kSeedAddr;
    rt.addr.float_one = kFloatsAddr;
    rt.addr.float_minus_one = kFloatsAddr + 4;
    rt.addr.float_half = kFloatsAddr + 8;
    rt.addr.float_2_pow_minus_15 = kFloatsAddr + 12;
    rt.addr.trunc_masks = kMasksAddr;
    rt.addr.gauss = m.add_trap(trap_gauss, nullptr, 0);
    rt.addr.gamma = m.add_trap(trap_gamma, nullptr, 1);
    rt.addr.pow = m.add_trap(trap_pow, nullptr, 2);
    rt.cpu_features = read_cpu_features();
    // The normal-variate cache is host state that NRND changes.
    m.set_host_state_hook({[] {
                               const ScriptRuntime& r = script_runtime();
                               std::string s(1 + sizeof r.gauss_value, '\0');
                               s[0] = char(r.gauss_cached);
                               std::memcpy(&s[1], &r.gauss_value, sizeof r.gauss_value);
                               return s;
                           },
                           [](const std::string& s) {
                               ScriptRuntime& r = script_runtime();
                               r.gauss_cached = s[0] != 0;
                               std::memcpy(&r.gauss_value, &s[1], sizeof r.gauss_value);
                           }});
    // ready needs all three trap addresses to be nonzero.
    rt.ready = rt.addr.gauss && rt.addr.gamma && rt.addr.pow;
    return rt.ready;
}

uint32_t& script_rng_seed() {
    // The seed lives in guest memory so that generated code and script_gauss share it;
    // before the machine is set up it is a plain variable.
    static uint32_t fallback = kInitialSeed;
    // A later successful setup writes 2 into guest memory and does not take over the fallback's
    // value.
    if (!script_runtime_init()) return fallback;
    return *reinterpret_cast<uint32_t*>(ia32::machine().host(kSeedAddr));
}

uint32_t script_rng_step() {
    uint32_t& s = script_rng_seed();
    // The product wraps modulo 2^32, and the shift keeps the top 15 bits, hence 0..32767.
    s = s * 214013u + 5062022u;
    return s >> 17;
}

uint32_t read_cpu_features() {
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d)) return 0;
    return d;
}

const uint32_t* trunc_mask_table() {
    if (!script_runtime_init()) return nullptr;
    return reinterpret_cast<const uint32_t*>(ia32::machine().host(kMasksAddr));
}

long double script_gauss() {
    ScriptRuntime& rt = script_runtime();
    if (rt.gauss_cached) {
        rt.gauss_cached = false;
        return rt.gauss_value;
    }
    double u1, u2, s;
    do {
        // A step of 0 maps to -1 and 32767 to about 0.99994. Pairs outside the unit disc are drawn
        // again.
        u1 = (double(script_rng_step()) - 16384.0) * (1.0 / 16384.0);
        u2 = (double(script_rng_step()) - 16384.0) * (1.0 / 16384.0);
        s = u1 * u1 + u2 * u2;
    } while (s >= 1.0);
    const double f = std::sqrt(-2.0 * std::log(s) / s);
    rt.gauss_value = u1 * f;
    rt.gauss_cached = true;
    return u2 * f;
}

namespace {

// 2 to the power b·log2|a|, the exponent split into an integer part rounded to nearest
// and a fraction (F2XM1 on the fraction, FSCALE by the integer part), in extended precision.
long double pow_magnitude(double a, double b) {
    long double r;
    asm volatile(
        "fldl %2\n\t"
        "fldl %1\n\t"
        "fabs\n\t"
        "fyl2x\n\t"
        "fld %%st(0)\n\t"
        "frndint\n\t"
        "fxch %%st(1)\n\t"
        "fsub %%st(1), %%st\n\t"
        "f2xm1\n\t"
        "fld1\n\t"
        "faddp\n\t"
        "fscale\n\t"
        "fstp %%st(1)\n\t"
        "fstpt %0"
        : "=m"(r) : "m"(a), "m"(b) : "st", "st(1)", "st(2)");
    return r;
}

}  // namespace

long double script_pow(double a, double b) {
    uint64_t bits;
    std::memcpy(&bits, &a, 8);
    // Only +0 has every bit clear; -0 keeps its sign bit and takes the general path.
    if (bits == 0) {
        if (b > 0) return 0.0L;
        if (b < 0) return HUGE_VALL;
        return 1.0L;  // b is 0 or NaN
    }
    const long double r = pow_magnitude(a, b);
    // For a negative base, an integer exponent sets the sign: a=-2, b=3 gives r=8 and fmod(3,2)=1,
    // so -8. A fractional exponent gives a NaN.
    if (!(bits >> 63)) return r;
    const double m = std::nearbyint(b);
    if (m != b) {
        const uint64_t nan_bits = 0xFFF8000000000000ull;
        double nan;
        std::memcpy(&nan, &nan_bits, 8);
        return nan;
    }
    return std::fmod(m, 2.0) != 0 ? -r : r;
}
