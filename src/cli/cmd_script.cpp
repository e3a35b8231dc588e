// corvane-cli script <verb> ...: the script compiler from the command line. Each verb is a
// row of the table below.
#include "cli/command.h"
#include "cli/script_run.h"
#include "script/compiler.h"

#include <cstdio>
#include <string>

namespace {

// Options common to the verbs: [--engine] TEXT.
struct ScriptArgs {
    bool engine = false;
    std::string text;
};

bool parse_script_args(const cli::Args& args, ScriptArgs& out, std::string& error) {
    size_t i = 1;
    for (; i < args.size() && args[i].rfind("--", 0) == 0; ++i) {
        if (args[i] == "--engine") out.engine = true;
        else return error = "unknown option '" + args[i] + "'", false;
    }
    if (i + 1 != args.size()) return error = "expected one script text", false;
    out.text = args[i];
    return true;
}

// Installs the bindings and compiles; prints the message and returns false on failure.
bool compile(const ScriptArgs& a) {
    script_compiler().reset();
    if (a.engine) script_set_bindings(engine_bindings, kEngineBindingCount);
    if (script_compile(a.text)) return true;
    std::printf("%s\n", script_error());
    return false;
}

std::string format_operand(const ScriptCompiler& c, IrOperand op) {
    char buf[64];
    switch (op.kind()) {
    case OperandKind::Temp: std::snprintf(buf, sizeof buf, "T%u", temp_slot(op)); break;
    case OperandKind::Const:
        std::snprintf(buf, sizeof buf, "C%u=%.17g", const_index(op), c.pool[const_index(op)]);
        break;
    case OperandKind::StackArg: std::snprintf(buf, sizeof buf, "A+%u", op.value()); break;
    case OperandKind::ArgPointer: std::snprintf(buf, sizeof buf, "P+%u[%u]", op.value(), op.index); break;
    case OperandKind::Bound: std::snprintf(buf, sizeof buf, "B%u[%u]", op.value(), op.index); break;
    case OperandKind::LabelRef: std::snprintf(buf, sizeof buf, "L%u", op.value()); break;
    case OperandKind::FpuReg: std::snprintf(buf, sizeof buf, "ST%u", op.value() / 8); break;
    default: std::snprintf(buf, sizeof buf, "?%08X", op.word); break;
    }
    return buf;
}

void print_instruction(const ScriptCompiler& c, const IrInstruction& ins) {
    std::string line = ir_opcode_name(ins.opcode);
    if (ins.opcode == IrOpcode::USERFUNC) line += "@" + format_operand(c, IrOperand{ins.callee, 0});
    const char* separator = " ";
    for (uint32_t k = 0; k < ScriptCompiler::operand_count(ins); ++k) {
        const IrOperand op = c.operand(ins, k);
        if (op.is_none()) continue;
        line += separator + format_operand(c, op);
        separator = ", ";
    }
    std::printf("%s\n", line.c_str());
}

int verb_check(const ScriptArgs& a) {
    if (!compile(a)) return 1;
    std::printf("ok\n");
    return 0;
}

int verb_ir(const ScriptArgs& a) {
    if (!compile(a)) return 1;
    const ScriptCompiler& c = script_compiler();
    for (const IrInstruction& ins : c.code) print_instruction(c, ins);
    std::printf("constants\n");
    for (size_t k = 0; k < c.pool.size(); ++k) std::printf("C%zu=%.17g\n", k, c.pool[k]);
    return 0;
}

struct Verb {
    const char* name;
    int (*run)(const ScriptArgs&);
    int (*run_args)(const cli::Args&) = nullptr;  // verbs that parse their own arguments
};

constexpr Verb kVerbs[] = {
    {"check", verb_check},
    {"ir", verb_ir},
    {"run", nullptr, script_run_verb},
};

int run_script(const cli::Args& args) {
    const char* usage = "usage: corvane-cli script check|ir [--engine] TEXT";
    if (args.empty()) return cli::fail(usage);
    for (const Verb& verb : kVerbs) {
        if (args[0] != verb.name) continue;
        if (verb.run_args) return verb.run_args(args);
        ScriptArgs a;
        std::string error;
        if (!parse_script_args(args, a, error)) return cli::fail(error + "; " + usage);
        return verb.run(a);
    }
    return cli::fail("unknown script verb '" + args[0] + "'; " + usage);
}

const cli::CliCommand command("script", "script check|ir [--engine] TEXT", run_script);

}  // namespace
