#include "cli/op_lookup.h"

#include "document/operator.h"
#include "document/page.h"

namespace cli {

Operator* find_named(const std::string& name, std::string& error) {
    if (!name.empty() && name[0] == ':') {
        Operator* op = find_operator(name.c_str(), nullptr);
        if (!op) error = "no operator named '" + name + "'";
        return op;
    }
    Operator* found = nullptr;
    int total = 0;
    for (const auto& page : document().pages) {
        int count = 0;
        if (Operator* op = find_on_page(page.get(), name.c_str(), &count)) found = op;
        total += count;
    }
    if (total == 0) error = "no operator named '" + name + "'";
    if (total > 1) error = "operator name '" + name + "' is ambiguous (" + std::to_string(total) + " operators)";
    return total == 1 ? found : nullptr;
}

std::string operator_place(const ParameterBlock* block) {
    if (!block) return "-";
    const auto& pages = document().pages;
    for (size_t p = 0; p < pages.size(); ++p)
        for (size_t i = 0; i < pages[p]->operators.size(); ++i)
            if (&pages[p]->operators[i]->block == block) return std::to_string(p) + ":" + std::to_string(i);
    return "-";
}

}  // namespace cli
