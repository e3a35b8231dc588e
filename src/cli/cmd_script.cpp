// corvane-cli script <verb> ...: the script compiler from the command line.
#include "cli/command.h"
#include "cli/script_run.h"
#include "script/compiler.h"
#include "script/ir_format.h"

#include <cstdio>
#include <string>

namespace {

// check prints "ok", ir the optimised listing, once the text compiles; else the
// compiler's message goes to stderr as it is.
int check_or_ir(const cli::Options& o) {
    std::string text, error;
    if (!script_text_of(o.plain[0], text, error)) return cli::fail(error + "; " + o.usage);
    script_compiler().reset();
    if (o.has(cli::Opt::Engine)) script_set_bindings(engine_bindings, kEngineBindingCount);
    if (!script_compile(text)) {
        std::fprintf(stderr, "%s\n", script_error());
        return 1;
    }
    if (o.verb == "check") std::printf("ok\n");
    else std::fputs(ir_listing(script_compiler()).c_str(), stdout);
    return 0;
}

const cli::CliCommand command("script", {
    {.words = "script check|ir", .options = {{cli::Opt::Engine}}, .after = "TEXT|@FILE|-", .plain = 1,
     .run = check_or_ir},
    {.words = "script run",
     .options = {{cli::Opt::Engine}, {cli::Opt::Bytes}, {cli::Opt::Listing}, {cli::Opt::Repeat}, {cli::Opt::Machine}},
     .after = "TEXT|@FILE|- [ARG...]",
     .plain = 1,
     .more = true,
     .run = script_run_verb},
});

}  // namespace
