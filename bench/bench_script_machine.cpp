// The script machine against the same computation compiled natively (-O2): a Layer 2D-style
// vertex script (eight arguments, arithmetic, SIN/COS) and a loop-heavy Engine-style script,
// each in the interpreter, as translated code, as plain -O2 C++ and as C++ compiled to x87
// code (-mfpmath=387 -ffast-math, FSIN/FCOS as scripts use them); and the translation of a
// 4 KiB code block. Reports calls per second and x87 instructions per second of the machine.
#include "export/headless_session.h"
#include "platform/ia32/machine.h"
#include "platform/ia32/native_translate.h"
#include "script/compiler.h"
#include "script/script_call.h"
#include "script/script_runtime.h"
#include "script/x87_emit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "script_kernels.h"
#include "x87_reference.h"

namespace {

const HeadlessSession session;  // the layers, for the whole program

const char* kVertexScript =
    "(&X,&Y,&U,&V,CX,CY,SX,SY)"
    "A=SIN(X*6.283+CY)*0.05;"
    "B=COS(Y*6.283+CX)*0.05;"
    "X=(X-0.5)*SX+CX+A;"
    "Y=(Y-0.5)*SY+CY+B;"
    "U=U+A; V=V-B;";

const char* kEngineScript =
    "()S=0; FOR(I=0;I<200;I=I+1){ S=S+SQRT(I)*0.5-FLOOR(I/3); IF(S>1000) S=S-1000; } S";

// Resets the compiler before each compile, prints the compiler's error and aborts when the text
// does not compile, and discards the code size; the caller owns the returned block and frees it
// with script_code_free.
const uint8_t* compiled(const char* text) {
    script_compiler().reset();
    if (!script_compile(text)) {
        std::fprintf(stderr, "%s\n", script_error());
        std::abort();
    }
    uint32_t size;
    return script_take_code(size);
}

// state.range(0): 0 interpreter, 1 translated code.
ia32::Engine engine_of(const benchmark::State& state) {
    // Any nonzero argument selects the translated engine, so the registrations below pass 0 for
    // the interpreter and 1 for translated code.
    return state.range(0) ? ia32::Engine::Native : ia32::Engine::Interpreter;
}

// The engine is set on the one shared machine before the loop, so it holds for every call this
// benchmark makes until another benchmark sets it again.
void BM_VertexMachine(benchmark::State& state) {
    const uint8_t* block = compiled(kVertexScript);
    ia32::machine().engine = engine_of(state);
    uint64_t x87 = 0, calls = 0;
    double g = 0;
    for (auto _ : state) {
        double x = g, y = 1 - g, u = g, v = 0.5;
        // The first four arguments are references through which the script writes X, Y, U and V
        // back; the last four are CX, CY, SX and SY, here 0.5, 0.5, 2 and 2, so with g = 0 the
        // script computes X as (0 - 0.5) * 2 + 0.5 + A = A - 0.5.
        const ia32::CallResult r = script_call(block, {ia32::CallArg::ref(&x), ia32::CallArg::ref(&y),
                                                       ia32::CallArg::ref(&u), ia32::CallArg::ref(&v),
                                                       ia32::CallArg::val(0.5), ia32::CallArg::val(0.5),
                                                       ia32::CallArg::val(2), ia32::CallArg::val(2)});
        benchmark::DoNotOptimize(x);
        // r.x87 is summed over all calls so that x87_per_s can be reported as a rate and
        // x87_per_call as an average.
        x87 += r.x87;
        ++calls;
        // g walks 0, 1/64, ..., 1 in exact binary steps and then restarts at 0, giving 65
        // different inputs so no single argument set is measured.
        g = g < 1 ? g + 1.0 / 64 : 0;
    }
    state.SetItemsProcessed(int64_t(calls));
    state.counters["x87_per_s"] = benchmark::Counter(double(x87), benchmark::Counter::kIsRate);
    // The divisor falls back to 1 when no call ran, which keeps the average finite.
    state.counters["x87_per_call"] = double(x87) / double(calls ? calls : 1);
    script_code_free(block);
}

// Vertex has the script's shape, four outputs by reference and four values; it is instantiated
// with the plain -O2 kernel and the x87 kernel.
template <void (*Vertex)(double&, double&, double&, double&, double, double, double, double)>
void BM_VertexCpp(benchmark::State& state) {
    double g = 0;
    uint64_t calls = 0;
    for (auto _ : state) {
        double x = g, y = 1 - g, u = g, v = 0.5;
        // Hiding g stops the compiler from treating the kernel's inputs as known and folding the
        // call away.
        benchmark::DoNotOptimize(g);
        Vertex(x, y, u, v, 0.5, 0.5, 2, 2);
        // All four outputs are hidden so that no store inside the kernel can be dropped as unused.
        benchmark::DoNotOptimize(x);
        benchmark::DoNotOptimize(y);
        benchmark::DoNotOptimize(u);
        benchmark::DoNotOptimize(v);
        ++calls;
        g = g < 1 ? g + 1.0 / 64 : 0;
    }
    state.SetItemsProcessed(int64_t(calls));
}

void BM_EngineMachine(benchmark::State& state) {
    const uint8_t* block = compiled(kEngineScript);
    ia32::machine().engine = engine_of(state);
    uint64_t x87 = 0, calls = 0;
    for (auto _ : state) {
        // The script takes no arguments, and its trailing S is the value read back through
        // r.value.
        const ia32::CallResult r = script_call(block, {});
        benchmark::DoNotOptimize(r.value);
        x87 += r.x87;
        ++calls;
    }
    state.SetItemsProcessed(int64_t(calls));
    state.counters["x87_per_s"] = benchmark::Counter(double(x87), benchmark::Counter::kIsRate);
    state.counters["x87_per_call"] = double(x87) / double(calls ? calls : 1);
    script_code_free(block);
}

template <double (*Engine)()>
void BM_EngineCpp(benchmark::State& state) {
    uint64_t calls = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Engine());
        ++calls;
    }
    state.SetItemsProcessed(int64_t(calls));
}

// Translation of one code block of at least 4 KiB (decoded beforehand).
void BM_Translate4KiB(benchmark::State& state) {
    // A is a value, B a reference and C a four-element array; 120 repetitions of the statement
    // make the code longer than 4 KiB, and a shorter block aborts the benchmark.
    std::string text = "(A,&B,C[4])";
    for (int k = 0; k < 120; ++k)
        text += "B=B+SIN(A*" + std::to_string(k) + ")*C[" + std::to_string(k % 4) + "];IF(B>9)B=B-9;";
    text += "B";
    script_compiler().reset();
    if (!script_compile(text)) std::abort();
    uint32_t size;
    uint8_t* block = script_take_code(size);
    if (size < 4096) std::abort();
    size = 4096;  // the first 4 KiB, up to the instruction that runs past them
    ia32::Machine& m = ia32::machine();
    const uint32_t addr = script_code_address(block);
    // Decoding happens once here, so the timed loop measures translation alone.
    const auto seq = ia32::decode(block, addr, size);
    const ia32::FixedAccess fixed = [](uint32_t, uint32_t, uint8_t) { return false; };
    size_t native = 0;
    for (auto _ : state) {
        auto t = ia32::translate(*seq, block, fixed);
        if (!t) std::abort();
        // Only the size of the last translation is kept, for the native_bytes counter.
        native = t->size();
        benchmark::DoNotOptimize(t);
    }
    state.counters["guest_bytes"] = double(size);
    state.counters["guest_instructions"] = double(seq->ops.size());
    state.counters["native_bytes"] = double(native);
    m.code_free(block);
}

// The argument is named native, so the two runs show 0 for the interpreter and 1 for translated
// code.
BENCHMARK(BM_VertexMachine)->ArgName("native")->Arg(0)->Arg(1);
// Name replaces the template instantiation text with a fixed benchmark name.
BENCHMARK(BM_VertexCpp<vertex_kernel>)->Name("BM_VertexCpp");
BENCHMARK(BM_VertexCpp<vertex_x87>)->Name("BM_VertexCppX87");
BENCHMARK(BM_EngineMachine)->ArgName("native")->Arg(0)->Arg(1);
BENCHMARK(BM_EngineCpp<engine_kernel>)->Name("BM_EngineCpp");
BENCHMARK(BM_EngineCpp<engine_x87>)->Name("BM_EngineCppX87");
BENCHMARK(BM_Translate4KiB);

}  // namespace
