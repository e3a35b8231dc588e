// Project files as corvane-cli's commands read them.
#include <cstdio>

#include "cli/command.h"
#include "document/node_tree.h"
#include "document/page.h"
#include "document/project_file.h"

namespace cli {

// The tree is read before the document is reset, so a file that fails to read leaves the current
// document as it was. Each warning from applying it is printed with the path, and report keeps
// them for the caller.
bool load_project(const std::string& path, std::string& error, LoadReport& report) {
    NodeTree tree;
    if (!project_read(path, tree, error)) return false;
    document().reset();
    report = project_apply(tree, false);
    for (const std::string& line : report.warnings())
        std::fprintf(stderr, "corvane-cli: warning: '%s': %s\n", path.c_str(), line.c_str());
    return true;
}

// Prints each clash found across the document in the same warning format load_project uses.
void warn_name_clashes(const std::string& path) {
    for (const NameClash& clash : global_name_clashes())
        std::fprintf(stderr, "corvane-cli: warning: '%s': %s\n", path.c_str(), name_clash_text(clash).c_str());
}

}  // namespace cli
