// corvane-cli script <verb> ...: the script compiler from the command line. Each verb is a
// row of the table below.
#include "cli/command.h"
#include "cli/script_run.h"
#include "script/compiler.h"
#include "script/ir_format.h"

#include <cstdio>
#include <string>

namespace {

// Options common to the verbs: [--engine] TEXT (or @FILE, or - for standard input).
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
    return script_text_of(args[i], out.text, error);
}

// Installs the bindings and compiles; prints the message and returns false on failure.
bool compile(const ScriptArgs& a) {
    script_compiler().reset();
    if (a.engine) script_set_bindings(engine_bindings, kEngineBindingCount);
    if (script_compile(a.text)) return true;
    std::fprintf(stderr, "%s\n", script_error());
    return false;
}

int verb_check(const ScriptArgs& a) {
    if (!compile(a)) return 1;
    std::printf("ok\n");
    return 0;
}

int verb_ir(const ScriptArgs& a) {
    if (!compile(a)) return 1;
    std::fputs(ir_listing(script_compiler()).c_str(), stdout);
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
    const char* usage = "usage: corvane-cli script check|ir [--engine] TEXT|@FILE|-";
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

const cli::CliCommand command("script",
                              "script check|ir [--engine] TEXT|@FILE|- | script run [--engine] [--bytes] "
                              "[--listing native] [--repeat N] [--machine interp|native] TEXT|@FILE|- [ARG...]",
                              run_script);

}  // namespace
