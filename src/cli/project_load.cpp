/*
 * Loads a project into the document only after the file parses as a node tree whose root is
 * "Corvane Project" and has an "Operator Pages" child. It returns "" on success, otherwise a
 * message naming the path.
 */
#include "cli/project_load.h"

#include <cstdio>

#include "document/node_tree.h"
#include "document/page.h"
#include "document/project_file.h"

namespace cli {

std::string load_project(const std::string& path) {
    NodeTree tree;
    if (!tree_load(tree, path)) {
        // Opening the file again separates a file that cannot be read from one that reads but does
        // not parse.
        std::FILE* f = std::fopen(path.c_str(), "rb");
        if (!f) return "cannot read '" + path + "'";
        std::fclose(f);
        return "'" + path + "' is not a project file (malformed node tree)";
    }
    if (std::string(tree.root->name) != "Corvane Project" ||
        !node_find_child(tree.root.get(), "Operator Pages", 0))
        return "'" + path + "' is not a project file (no \"Corvane Project\" / \"Operator Pages\")";
    // The document is reset only after every check has passed.
    document().reset();
    project_load(path, false);
    return "";
}

}  // namespace cli
