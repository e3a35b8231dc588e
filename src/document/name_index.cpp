/*
 * Collects each named operator, Loads excepted, as an entry holding its name without one leading
 * '.', its page number, its insertion order and the operator itself. The entries are sorted once,
 * and lookups then search them by binary search. A name that starts with ':' matches across all
 * pages and takes the matching entry that sorts last, which is on the highest page. Any other name
 * matches only on the asking page. Lookups need sort() to have run after the last add().
 */
#include "document/name_index.h"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include "document/page.h"

namespace {

std::string_view without_dot(const char* s) { return *s == '.' ? s + 1 : s; }

using Key = std::pair<std::string_view, uint32_t>;

}  // namespace

struct NameIndex::ByNamePage {
    // These mixed comparisons let equal_range search entries sorted by (name, page, order) with a
    // (name, page) key. Order is ignored, so the range holds every entry with that name on that
    // page.
    bool operator()(const Entry& e, const Key& k) const { return std::tie(e.name, e.page) < std::tie(k.first, k.second); }
    bool operator()(const Key& k, const Entry& e) const { return std::tie(k.first, k.second) < std::tie(e.name, e.page); }
};

void NameIndex::rebuild(const DocumentState& doc) {
    clear();
    for (uint32_t p = 0; p < doc.pages.size(); ++p)
        for (const auto& op : doc.pages[p]->operators) add(*op, p);
    sort();
}

void NameIndex::add(Operator& op, uint32_t page_number) {
    if (op.name[0] == '\0' || (op.kind & KIND_LOAD)) return;
    entries_.push_back({without_dot(op.name), page_number, static_cast<uint32_t>(entries_.size()), &op});
}

void NameIndex::sort() {
    std::sort(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.name, a.page, a.order) < std::tie(b.name, b.page, b.order);
    });
}

Operator* NameIndex::find(const char* text, uint32_t page_number, uint32_t* target_page) const {
    if (!text || !*text) return nullptr;
    const std::string_view name = without_dot(text);
    const Entry* found = nullptr;
    if (name.starts_with(':')) {
        // The last match in document order: the last page with one wins.
        const auto end = std::upper_bound(entries_.begin(), entries_.end(), name,
                                          [](std::string_view n, const Entry& e) { return n < e.name; });
        // upper_bound compares names only, so the entry before end is the last one whose name is
        // not greater than the searched name. It counts only if it is equal.
        if (end != entries_.begin() && std::prev(end)->name == name) found = &*std::prev(end);
    } else {
        // A local name loses a second leading '.', as the page's own search strips one more.
        const Key key{without_dot(name.data()), page_number};
        const auto range = std::equal_range(entries_.begin(), entries_.end(), key, ByNamePage{});
        // Two or more operators with one name on the page give a range longer than one, so nothing
        // is found.
        if (range.second - range.first == 1) found = &*range.first;
    }
    if (!found) return nullptr;
    if (target_page) *target_page = found->page;
    return found->op;
}
