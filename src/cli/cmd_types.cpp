// corvane-cli types: every operator type with its type code, name and menu label.
#include <cstdio>

#include "cli/command.h"
#include "operators/registry.h"

namespace {

int run_types(const cli::Options&) {
    for (const OperatorType& t : operator_types())
        std::printf("0x%05X  %-12s %s\n", t.type_code, t.name, t.menu_label ? t.menu_label : "(not in the menu)");
    return 0;
}

const cli::CliCommand command("types", {{.words = "types", .run = run_types}});

}  // namespace
