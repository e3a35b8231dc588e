/*
 * Keeps the document's pages of operators and its lookup of operators by name. Removing an
 * operator or page first tells the document hooks, while the object is still alive. A name matches
 * with or without a leading dot. A name starting with ':' is global and searched on every page,
 * where the last match wins. Any other name must be unique on the given page.
 */
#include "document/page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string_view>

#include "document/linking.h"
#include "document/project_file.h"

DocumentHooks& document_hooks() {
    static DocumentHooks hooks;
    return hooks;
}

DocumentState& document() {
    static DocumentState state;
    return state;
}

// Each page is passed to forget_page before the clear, so the hook still sees a live page.
void DocumentState::reset() {
    if (document_hooks().forget_page)
        for (const auto& page : pages) document_hooks().forget_page(page.get());
    pages.clear();
    tree_destroy(clipboard);
    history.reset({});
}

OperatorPage::OperatorPage() = default;

OperatorPage::~OperatorPage() = default;

void OperatorPage::set_name(const char* text) { std::snprintf(name, sizeof name, "%s", text); }

Operator* OperatorPage::add(std::unique_ptr<Operator> op) {
    operators.push_back(std::move(op));
    return operators.back().get();
}

void OperatorPage::remove_operator(Operator* op) {
    auto it = std::find_if(operators.begin(), operators.end(), [op](const auto& p) { return p.get() == op; });
    if (it == operators.end()) return;
    // doomed keeps the operator alive past the erase, so forget_operator gets a valid pointer; it
    // is deleted on return.
    std::unique_ptr<Operator> doomed = std::move(*it);
    operators.erase(it);
    if (document_hooks().forget_operator) document_hooks().forget_operator(op);
}

void OperatorPage::copy_selection() { clipboard_copy(*this); }

void OperatorPage::paste() { clipboard_paste(*this); }

void OperatorPage::relink() { relink_document(); }

OperatorPage* add_page() {
    auto& pages = document().pages;
    // At kMaxPages no page is added and the caller gets null.
    if (static_cast<int>(pages.size()) >= kMaxPages) return nullptr;
    pages.push_back(std::make_unique<OperatorPage>());
    return pages.back().get();
}

void remove_page(OperatorPage* page) {
    auto& pages = document().pages;
    auto it = std::find_if(pages.begin(), pages.end(), [page](const auto& p) { return p.get() == page; });
    if (it == pages.end()) return;
    while (!page->operators.empty()) page->remove_operator(page->operators.back().get());
    if (document_hooks().forget_page) document_hooks().forget_page(page);
    pages.erase(it);
}

const char* name_without_dot(const char* name) { return *name == '.' ? name + 1 : name; }

Operator* find_on_page(const OperatorPage* page, const char* text, int* count) {
    int matches = 0;
    Operator* found = nullptr;
    const char* wanted = name_without_dot(text);
    for (const auto& op : page->operators) {
        // Unnamed and Load operators never match.
        if (op->name[0] == '\0' || (op->kind & KIND_LOAD)) continue;
        if (std::strcmp(name_without_dot(op->name), wanted) != 0) continue;
        ++matches;
        found = op.get();
    }
    if (count) *count = matches;
    return found;
}

Operator* find_operator(const char* text, const OperatorPage* page) {
    if (!text || !*text) return nullptr;
    const char* name = name_without_dot(text);
    // With duplicate global names across pages, the one found last (last page, last on it) is
    // returned.
    if (*name == ':') {
        Operator* found = nullptr;
        for (const auto& p : document().pages)
            if (Operator* op = find_on_page(p.get(), name, nullptr)) found = op;
        return found;
    }
    if (!page) return nullptr;
    int count = 0;
    Operator* op = find_on_page(page, name, &count);
    // Two operators named "blur" on one page give null, as does no match.
    return count == 1 ? op : nullptr;
}

std::vector<NameClash> global_name_clashes() {
    // Keys point into the operators' names, and the map sorts the clashes by name.
    std::map<std::string_view, NameClash> by_name;
    const auto& pages = document().pages;
    for (size_t p = 0; p < pages.size(); ++p)
        for (const auto& op : pages[p]->operators) {
            if (op->name[0] == '\0' || (op->kind & KIND_LOAD)) continue;
            const char* name = name_without_dot(op->name);
            if (*name != ':') continue;
            NameClash& c = by_name[name];
            if (c.count++ == 0) c.name = name;
            // For example, ":root" on page 0 and twice on page 2 gives count 3, with used set to
            // the later one on page 2.
            c.used = op.get();  // the last one on the last page, as find_operator picks
            c.used_page = p;
        }
    std::vector<NameClash> out;
    for (auto& [name, clash] : by_name)
        if (clash.count > 1) out.push_back(std::move(clash));
    return out;
}

std::string name_clash_text(const NameClash& c) {
    // used_page must still index a page and used must still be alive when this runs.
    return std::to_string(c.count) + " operators are named '" + c.name + "'; the one on page " +
           std::to_string(c.used_page) + " \"" + document().pages[c.used_page]->name + "\" at " +
           std::to_string(c.used->x) + "," + std::to_string(c.used->y) + " is used";
}

void recompile_all() {
    for (const auto& page : document().pages)
        for (const auto& op : page->operators) compile_text_rows(*op);
}
