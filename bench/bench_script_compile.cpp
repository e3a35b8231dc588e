// Compiling long scripts: any text the length limit admits must compile in well under a
// second. Each case compiles a generated text (front end, optimiser, x87 emitter); the
// short text is the reference for the cost per statement.
#include <benchmark/benchmark.h>

#include <string>

#include "export/headless_session.h"
#include "script/compiler.h"
#include "script/x87_emit.h"

namespace {

const HeadlessSession session;  // the layers, for the whole program

// `count` statements over 50 variables, each reading another and the parameter.
// Every variable a script reads must have been assigned before.
std::string declare(const char* prefix, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += prefix + std::to_string(i) + "=" + std::to_string(i) + "; ";
    return text;
}

std::string straight_text(int count) {
    std::string text = "(A) " + declare("X", 50);
    for (int i = 0; i < count; ++i)
        text += "X" + std::to_string(i % 50) + "=X" + std::to_string(i * 7 % 50) + "+A*" + std::to_string(i % 9) + "; ";
    return text + "RETURN X1;";
}

// Loops and conditions: labels and jumps everywhere, temporaries live across them.
std::string branchy_text(int count) {
    std::string text = "(A) I=0; " + declare("V", 40);
    for (int i = 0; i < count; ++i) {
        const std::string v = "V" + std::to_string(i % 40);
        text += "IF(" + v + ">A) { " + v + "=" + v + "-1; } ELSE " + v + "=" + v + "+I; ";
        if (i % 10 == 9) text += "WHILE(I<" + std::to_string(i % 7) + ") I=I+1; ";
    }
    return text + "RETURN V3;";
}

// One variable, each statement reading what the one before wrote: X=X+1; ...
std::string one_chain_text(int count) {
    std::string text = "(A) X=A; ";
    for (int i = 0; i < count; ++i) text += "X=X+1; ";
    return text + "RETURN X;";
}

// Four-letter names, QAAA to QZZZ and then ZAAA on: no word of the language among them.
std::string short_name(int i) {
    const int j = i % 17576;
    return {i < 17576 ? 'Q' : 'Z', char('A' + j / 676), char('A' + j / 26 % 26), char('A' + j % 26)};
}

// As many variables as statements, each reading the one before (QAAB=QAAA+1;), in names
// short enough for 20,000 of them to fit the length limit.
std::string many_chain_text(int count) {
    std::string text = "(A) " + short_name(0) + "=A;";
    for (int i = 1; i <= count; ++i) text += short_name(i) + "=" + short_name(i - 1) + "+1;";
    return text + "RETURN " + short_name(count) + ";";
}

// One loop whose body holds every statement (liveness inside the body sees all of it).
std::string loop_body_text(int count) {
    std::string text = "(A) X=A; FOR(I=0;I<3;I++) { ";
    for (int i = 0; i < count; ++i) text += "X=X+1; ";
    return text + "} RETURN X;";
}

// The longest text the limit admits, made of the straight statements.
std::string limit_text() {
    int count = 20000;
    while (straight_text(count + 100).size() < kScriptMaxTextLength) count += 100;
    return straight_text(count);
}

void compile(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        script_compiler().reset();
        const bool ok = script_compile(text);
        uint32_t size = 0;
        script_code_free(script_take_code(size));
        if (!ok) state.SkipWithError(script_error());
    }
    state.counters["text_bytes"] = double(text.size());
}

void BM_Straight(benchmark::State& state) { compile(state, straight_text(int(state.range(0)))); }
BENCHMARK(BM_Straight)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_Branchy(benchmark::State& state) { compile(state, branchy_text(int(state.range(0)))); }
BENCHMARK(BM_Branchy)->Arg(200)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_OneVariableChained(benchmark::State& state) { compile(state, one_chain_text(int(state.range(0)))); }
BENCHMARK(BM_OneVariableChained)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_ManyVariablesChained(benchmark::State& state) { compile(state, many_chain_text(int(state.range(0)))); }
BENCHMARK(BM_ManyVariablesChained)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_OneLoopBody(benchmark::State& state) { compile(state, loop_body_text(int(state.range(0)))); }
BENCHMARK(BM_OneLoopBody)->Arg(200)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_AtTheLengthLimit(benchmark::State& state) { compile(state, limit_text()); }
BENCHMARK(BM_AtTheLengthLimit)->Unit(benchmark::kMillisecond);

}  // namespace
