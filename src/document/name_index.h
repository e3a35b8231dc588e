// The named operators of the document (Loads excepted), sorted for lookups by name in
// logarithmic time: relinking resolves every Load through it in one pass over the document.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

struct DocumentState;
class Operator;

class NameIndex {
public:
    // Indexes the document's pages as they are now; valid until an operator is added,
    // removed or renamed, or a page is added or removed.
    void rebuild(const DocumentState& doc);
    void clear() { entries_.clear(); }
    // The same built in steps: add every operator, each page's in list order (the pages in
    // any order), then sort.
    void add(Operator& op, uint32_t page_number);
    void sort();
    // What find_operator(text, page) answers, page being the document's page page_number;
    // target_page, when given, receives the page number of the operator found.
    Operator* find(const char* text, uint32_t page_number, uint32_t* target_page = nullptr) const;

private:
    struct Entry {
        std::string_view name;  // without its leading '.'
        uint32_t page;
        uint32_t order;  // when it was added, so equal names on a page keep list order
        Operator* op;
    };
    struct ByNamePage;
    std::vector<Entry> entries_;  // sorted by (name, page, order)
};
