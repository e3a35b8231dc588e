// corvane-cli: batch tool on the Corvane core.
#include "cli/command.h"
#include "export/headless_session.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>


namespace cli {

// A function-local static is built on first use, so it exists whenever a static CliCommand in
// another file registers itself, whatever the order of static initialisation.
static std::vector<const CliCommand*>& registry() {
    static std::vector<const CliCommand*> list;
    return list;
}

// Commands are listed and searched in registration order, which follows static initialisation
// across files, not the alphabet.
CliCommand::CliCommand(const char* name_, std::vector<Form> forms_) : name(name_), forms(std::move(forms_)) {
    registry().push_back(this);
}

const std::vector<const CliCommand*>& commands() { return registry(); }

int fail(const std::string& message) {
    std::fprintf(stderr, "corvane-cli: %s\n", message.c_str());
    return 1;
}

bool parse_double(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    // strtod flags a subnormal result (1e-320) as out of range too; only overflow is.
    const bool in_range = errno == 0 || (errno == ERANGE && std::fabs(out) < DBL_MIN);
    // The end pointer must reach the terminator, so "12x" fails. Overflow such as "1e400" sets
    // ERANGE with a huge value at or above DBL_MIN and is refused. As in strtod, leading
    // whitespace is skipped.
    return in_range && end && *end == '\0';
}

bool parse_long(const std::string& text, long& out, int base) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    out = std::strtol(text.c_str(), &end, base);
    // Out-of-range input sets ERANGE and is refused; trailing characters are refused as in
    // parse_double.
    return errno == 0 && end && *end == '\0';
}

static void print_help(std::FILE* to) {
    std::fprintf(to, "usage: corvane-cli COMMAND [ARGS...]\n\ncommands:\n");
    for (const CliCommand* c : commands())
        for (const Form& form : c->forms) std::fprintf(to, "  corvane-cli %s\n", usage_of(form).c_str());
}

}  // namespace cli

int main(int argc, char** argv) {
    const HeadlessSession session;  // scripts in project files compile on load, as in the editor
    // With no arguments, the help goes to stderr with exit code 1. An explicit --help or -h prints
    // it to stdout and returns 0.
    if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        cli::print_help(argc < 2 ? stderr : stdout);
        return argc < 2 ? 1 : 0;
    }
    for (const cli::CliCommand* c : cli::commands()) {
        if (std::strcmp(c->name, argv[1]) != 0) continue;
        // The first command whose name matches runs. Its forms get the arguments after the command
        // word.
        return cli::run_forms(c->forms, cli::Args(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "corvane-cli: unknown command '%s' (try --help)\n", argv[1]);
    return 1;
}
