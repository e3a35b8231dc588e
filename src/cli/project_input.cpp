// Project files as corvane-cli's commands read them.
#include <cstdio>

#include "cli/command.h"
#include "document/node_tree.h"
#include "document/page.h"
#include "document/project_file.h"
#include "platform/file/read_file.h"

namespace cli {

bool load_project(const std::string& path, std::string& error, LoadReport& report) {
    std::vector<uint8_t> bytes;
    if (!read_file::read_all(path, "project file", kMaxTreeFileBytes, bytes, error)) return false;
    NodeTree tree;
    if (!tree_load_bytes(tree, bytes.data(), bytes.size())) {
        error = "'" + path + "' is not a project file (malformed node tree)";
        return false;
    }
    if (std::string(tree.root->name) != "Corvane Project" || !node_find_child(tree.root.get(), "Operator Pages", 0)) {
        error = "'" + path + "' is not a project file (no \"Corvane Project\" / \"Operator Pages\")";
        return false;
    }
    document().reset();
    project_load_bytes(bytes.data(), bytes.size(), false, &report);
    for (const std::string& line : report.warnings())
        std::fprintf(stderr, "corvane-cli: warning: '%s': %s\n", path.c_str(), line.c_str());
    return true;
}

void warn_name_clashes(const std::string& path) {
    for (const NameClash& clash : global_name_clashes())
        std::fprintf(stderr, "corvane-cli: warning: '%s': %s\n", path.c_str(), name_clash_text(clash).c_str());
}

}  // namespace cli
