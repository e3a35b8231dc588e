// corvane-cli project info FILE | project resave IN OUT
#include <cstdio>
#include <map>
#include <string>
#include <utility>

#include "cli/command.h"
#include "document/node_tree.h"
#include "document/page.h"
#include "document/project_file.h"

namespace {

const char* state_text(uint8_t state) {
    switch (state) {
    case STATE_VALID: return "valid";
    case STATE_INVALID: return "invalid";
    case STATE_VALIDATING: return "validating";
    default: return "unvalidated";
    }
}

// Loads FILE into the document; an error text when it cannot be read or is no project.
std::string load_project(const std::string& path) {
    NodeTree tree;
    if (!tree_load(tree, path)) {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return "cannot read '" + path + "'";
        std::fclose(f);
        return "'" + path + "' is not a project file (malformed node tree)";
    }
    if (std::string(tree.root->name) != "Corvane Project" ||
        !node_find_child(tree.root.get(), "Operator Pages", 0))
        return "'" + path + "' is not a project file (no \"Corvane Project\" / \"Operator Pages\")";
    document().reset();
    project_load(path, false);
    return "";
}

int run_info(const std::string& path) {
    if (std::string error = load_project(path); !error.empty()) return cli::fail(error);
    const auto& pages = document().pages;
    std::map<const Operator*, std::pair<size_t, size_t>> where;
    for (size_t p = 0; p < pages.size(); ++p)
        for (size_t k = 0; k < pages[p]->operators.size(); ++k) where[pages[p]->operators[k].get()] = {p, k};
    size_t total = 0, valid = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        for (size_t k = 0; k < pages[p]->operators.size(); ++k) {
            const Operator& op = *pages[p]->operators[k];
            std::printf("%zu %s %zu 0x%05X %s x=%d y=%d w=%d %s inputs:", p, pages[p]->name, k, op.block.type_code,
                        display_name(op), op.x, op.y, op.width, state_text(op.state));
            for (int i = 0; i < op.input_count; ++i) {
                const auto& at = where[op.inputs[i]];
                std::printf(" %zu:%zu", at.first, at.second);
            }
            std::printf("\n");
            ++total;
            if (op.state == STATE_VALID) ++valid;
        }
    }
    std::printf("%zu pages, %zu operators, %zu valid, %zu invalid\n", pages.size(), total, valid, total - valid);
    return 0;
}

int run_resave(const std::string& in, const std::string& out) {
    if (std::string error = load_project(in); !error.empty()) return cli::fail(error);
    if (std::string error; !project_save(out, &error)) return cli::fail(error);
    return 0;
}

int run_project(const cli::Args& args) {
    if (args.size() == 2 && args[0] == "info") return run_info(args[1]);
    if (args.size() == 3 && args[0] == "resave") return run_resave(args[1], args[2]);
    return cli::fail("usage: corvane-cli project info FILE | project resave IN OUT");
}

const cli::CliCommand command("project", "project info FILE | project resave IN OUT", run_project);

}  // namespace
