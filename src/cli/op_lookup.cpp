/*
 * Turns an operator name given on the command line into an operator of a freshly loaded project,
 * and turns a parameter block back into its "page:slot" place. load_operator loads the file first.
 * It then looks up names starting with ':' through find_operator; any other name must match
 * exactly one operator over all pages. The found operator must then be of the asked category,
 * unless the category is 0, and in the valid state. Each failure returns null with a message in
 * error.
 */
#include "cli/op_lookup.h"

#include <cstdio>

#include "cli/command.h"
#include "document/operator.h"
#include "document/page.h"
#include "document/project_file.h"

namespace cli {

namespace {

// Only used in error text; any category without its own word prints as "fitting".
const char* category_word(uint32_t category) {
    switch (category) {
    case CAT_SCENE: return "scene";
    case CAT_TEXTURE: return "texture";
    case CAT_MESH: return "mesh";
    default: return "fitting";
    }
}

// A name the page finds by itself: unique over the whole project, or no answer.
Operator* find_unique(const std::string& name, std::string& error) {
    // find_on_page reports how many matches each page has. The last match is kept, but it is
    // returned only when the project-wide total is exactly one. With no match, error stays empty
    // and the caller writes "no operator named".
    Operator* found = nullptr;
    int total = 0;
    for (const auto& page : document().pages) {
        int count = 0;
        if (Operator* op = find_on_page(page.get(), name.c_str(), &count)) found = op;
        total += count;
    }
    if (total > 1) error = "operator name '" + name + "' is ambiguous (" + std::to_string(total) + " operators)";
    return total == 1 ? found : nullptr;
}

void warn_if_clashing(const std::string& file, const char* name) {
    for (const NameClash& clash : global_name_clashes())
        if (clash.name == name)
            std::fprintf(stderr, "corvane-cli: warning: '%s': %s\n", file.c_str(), name_clash_text(clash).c_str());
}

}  // namespace

Operator* load_operator(const std::string& file, const std::string& name, uint32_t category, std::string& error) {
    LoadReport report;
    if (!load_project(file, error, report)) return nullptr;
    const char* bare = name_without_dot(name.c_str());
    // The ':' test uses the name after name_without_dot, but find_unique is given the name as
    // typed.
    Operator* op = *bare == ':' ? find_operator(bare, nullptr) : find_unique(name, error);
    if (!op) {
        if (error.empty()) error = "no operator named '" + name + "'";
        return nullptr;
    }
    if (*bare == ':') warn_if_clashing(file, bare);
    // Category 0 skips the type check, so any operator type is accepted.
    if (category && category_of(op->block.type_code) != category)
        return error = "operator '" + name + "' is not a " + category_word(category) + " operator", nullptr;
    // Only operators in the valid state are returned; every other state reads as a linking error.
    if (op->state != STATE_VALID) return error = "operator '" + name + "': Invalid linking", nullptr;
    return op;
}

// A linear search over every page, comparing block addresses. A null block, or one not found on
// any page, gives "-".
std::string operator_place(const ParameterBlock* block) {
    if (!block) return "-";
    const auto& pages = document().pages;
    for (size_t p = 0; p < pages.size(); ++p)
        for (size_t i = 0; i < pages[p]->operators.size(); ++i)
            if (&pages[p]->operators[i]->block == block) return std::to_string(p) + ":" + std::to_string(i);
    return "-";
}

}  // namespace cli
