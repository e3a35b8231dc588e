/*
 * Maps the document onto a node tree and back: pages become "OpPage" nodes and operators "Op"
 * nodes, each moved by the same transfer calls, with the cursor's writing flag choosing the
 * direction. Whole loads go through serialize_pages, which replaces or extends the page list and
 * relinks once at the end. The clipboard reuses page_serialize with selection_only.
 * project_restore_bytes compares each page's saved form with the wanted one and reads again only
 * the pages that differ. Every read ends with relink_document, and full loads and restores also
 * call each category's project_loaded hook.
 */
#include "document/project_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "document/animation.h"
#include "document/linking.h"
#include "document/needed_hook.h"
#include "document/operator_seams.h"
#include "document/page.h"
#include "document/text_doc.h"

namespace {

// Moves component i of a stored number row under the node "label.letter", e.g. "Position.x". The
// slot starts at edit_offset, and each further component lies edit_stride bytes on; def is passed
// as the transfer's default.
void transfer_component(Operator& op, const ParamDescriptor& r, int i, TreeCursor cursor) {
    char node_name[80];
    std::snprintf(node_name, sizeof node_name, "%s.%c", r.label, r.components[i]);
    uint8_t* slot = op.values + r.edit_offset + i * r.edit_stride;
    switch (r.type) {
    case PT_FLOAT: {
        uint16_t code;
        std::memcpy(&code, slot, 2);
        transfer_flt16(cursor, node_name, &code, static_cast<uint16_t>(r.def));
        // The 16-bit code is stored back widened to a 32-bit word, so four bytes of the slot are
        // written, not two.
        const uint32_t word = code;
        std::memcpy(slot, &word, 4);
        break;
    }
    case PT_U16: {
        uint16_t v;
        std::memcpy(&v, slot, 2);
        transfer_u16(cursor, node_name, &v, static_cast<uint16_t>(r.def));
        std::memcpy(slot, &v, 2);
        break;
    }
    case PT_U32: {
        uint32_t v;
        std::memcpy(&v, slot, 4);
        transfer_u32(cursor, node_name, &v, r.def);
        std::memcpy(slot, &v, 4);
        break;
    }
    // Only PT_BYTE and PT_HIDDEN reach here, since serialize_params passes types up to PT_HIDDEN;
    // each is one byte.
    default:
        transfer_u8(cursor, node_name, slot, static_cast<uint8_t>(r.def));
    }
}

void transfer_text_row(Operator& op, const ParamDescriptor& r, TreeCursor cursor) {
    text_store(*row_text(op, r), cursor_child(cursor, r.label, 0));
    // A loaded text is compiled at once, as after "Compile".
    if (!cursor.writing) compile_text_row(op, r);
}

}  // namespace

void Operator::serialize_params(TreeCursor cursor) {
    // An operator without a parameter table or a value area has nothing to store.
    if (!descriptors || !values) return;
    for (const ParamDescriptor* r = descriptors; r->type != PT_END; ++r) {
        if (r->type == PT_TEXT) {
            transfer_text_row(*this, *r, cursor);
        } else if (r->type == PT_SPLINE) {
            // A spline lives only in the runtime block, so it is moved only while the block has
            // data, in either direction.
            if (block.data) spline_store(*row_spline(*this, *r), cursor_child(cursor, r->label, 0));
        } else if (r->type <= PT_HIDDEN) {
            for (int i = 0; i < r->count; ++i) transfer_component(*this, *r, i, cursor);
        }
    }
}

int operator_serialize(Operator& op, TreeCursor cursor) {
    transfer_string(cursor, "_name", op.name, kNameSize, "");
    // The type code is only written here; when reading, read_page has already read "_id" to create
    // an operator of that type.
    if (cursor.writing) {
        int32_t id = static_cast<int32_t>(op.block.type_code);
        transfer_s32(cursor, "_id", &id, 0);
    }
    transfer_s32(cursor, "_x", &op.x, 0);
    transfer_s32(cursor, "_y", &op.y, 0);
    transfer_s32(cursor, "_w", &op.width, 4);
    // Parameters are moved before sync_parameters and the animations run.
    op.serialize_params(cursor);
    sync_parameters(op);
    // On reading, the number of dropped animations goes to read_page's report.
    return serialize_animations(op, cursor);
}

namespace {

// Coordinates read from a file may be any 32-bit number: the clipboard's shifts wrap
// around instead of overflowing, and shifting back restores them exactly.
int32_t wrapping_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t wrapping_sub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

void write_page(OperatorPage& page, TreeCursor cursor, bool selection_only) {
    // Only a selection is shifted: mx and my start high and fall to the smallest selected x and y;
    // for a whole page they stay 0. Example: selected at 5,7 and 9,3 give 5,3, written as 0,4 and
    // 4,0.
    int32_t mx = 0, my = 0;
    if (selection_only) {
        mx = my = 1000000;
        for (const auto& op : page.operators)
            if (op->selected) {
                if (op->x < mx) mx = op->x;
                if (op->y < my) my = op->y;
            }
    }
    // k counts only written operators, so "Op" indices have no gaps; read_page stops at the first
    // missing one.
    int32_t k = 0;
    for (const auto& op : page.operators) {
        if (selection_only && !op->selected) continue;
        // Each operator is shifted only while it is written, then shifted back.
        op->x = wrapping_sub(op->x, mx);
        op->y = wrapping_sub(op->y, my);
        operator_serialize(*op, cursor_child(cursor, "Op", k++));
        op->x = wrapping_add(op->x, mx);
        op->y = wrapping_add(op->y, my);
    }
}

// The "name" [first], [first + 1], ... children that exist.
size_t count_children(TreeCursor cursor, const char* name, int32_t first) {
    // Stops at the first missing index, so only consecutive children count.
    size_t n = 0;
    while (cursor_child(cursor, name, first + static_cast<int32_t>(n)).node) ++n;
    return n;
}

void read_page(OperatorPage& page, TreeCursor cursor, bool selection_only, LoadReport* report) {
    // A full read first removes every operator through remove_operator, so the editor forgets each
    // one; a paste keeps them and appends.
    if (!selection_only)
        while (!page.operators.empty()) page.remove_operator(page.operators.back().get());
    int32_t k = 0;
    // The limit counts operators already on the page, so a paste onto a full page reads none; an
    // unknown type is never added and so does not count.
    for (; page.operators.size() < kMaxOperatorsPerPage; ++k) {
        const TreeCursor node = cursor_child(cursor, "Op", k);
        if (!node.node) break;
        int32_t id = 0;
        // The type code is read before the operator exists, since the create hook builds the
        // operator from it.
        transfer_s32(node, "_id", &id, 0);
        const auto create = needed_hook(operator_seams().create, "operator creation (the operators layer)");
        // A missing create hook also gives null, so every operator then counts as of unknown type.
        std::unique_ptr<Operator> made(create ? create(id) : nullptr);
        if (!made) {
            if (report) ++report->unknown_types;
            continue;
        }
        Operator* op = page.add(std::move(made));
        const int dropped = operator_serialize(*op, node);
        if (report) report->dropped_animations += dropped;
        // Pasted operators, saved relative to 0,0, are placed at the page's cursor and selected.
        if (selection_only) {
            op->x = wrapping_add(op->x, page.cursor_x);
            op->y = wrapping_add(op->y, page.cursor_y);
            op->selected = true;
        }
    }
    // k is the first index not read; further consecutive "Op" children were cut off by the limit.
    // After a missing node this adds 0.
    if (report) report->dropped_operators += count_children(cursor, "Op", k);
}

}  // namespace

void page_serialize(OperatorPage& page, TreeCursor cursor, bool selection_only) {
    // Only whole pages carry a name; the clipboard holds none.
    if (!selection_only) transfer_string(cursor, "Name", page.name, kNameSize, "unnamed");
    if (cursor.writing) {
        write_page(page, cursor, selection_only);
        return;
    }
    read_page(page, cursor, selection_only, nullptr);
    relink_document();
}

std::vector<std::string> LoadReport::warnings() const {
    std::vector<std::string> lines;
    if (dropped_pages)
        lines.push_back(std::to_string(dropped_pages) + " page(s) beyond the " + std::to_string(kMaxPages) +
                        " a project holds were dropped");
    if (dropped_operators)
        lines.push_back(std::to_string(dropped_operators) + " operator(s) beyond the " +
                        std::to_string(kMaxOperatorsPerPage) + " a page holds were dropped");
    if (unknown_types)
        lines.push_back(std::to_string(unknown_types) + " operator(s) of unknown type were dropped");
    if (dropped_animations)
        lines.push_back(std::to_string(dropped_animations) +
                        " animation(s) whose target is not the start of a parameter value were dropped");
    return lines;
}

void serialize_pages(TreeCursor cursor, bool merge, LoadReport* report) {
    DocumentState& doc = document();
    if (cursor.writing) {
        for (size_t i = 0; i < doc.pages.size(); ++i)
            page_serialize(*doc.pages[i], cursor_child(cursor, "OpPage", static_cast<int32_t>(i)), false);
        return;
    }
    if (!merge)
        while (!doc.pages.empty()) remove_page(doc.pages.back().get());
    // One relink after all pages instead of one per page: the links depend only on the
    // final document.
    int32_t i = 0;
    // The limit counts pages already held, so a merge keeps only what fits; below kMaxPages
    // add_page does not return null.
    for (; static_cast<int>(doc.pages.size()) < kMaxPages; ++i) {
        const TreeCursor node = cursor_child(cursor, "OpPage", i);
        if (!node.node) break;
        OperatorPage& page = *add_page();
        transfer_string(node, "Name", page.name, kNameSize, "unnamed");
        read_page(page, node, false, report);
    }
    if (report) report->dropped_pages += count_children(cursor, "OpPage", i);
    relink_document();
    // Each category that set project_loaded is told after the relink.
    for (const CategoryHooks& hooks : operator_seams().categories)
        if (hooks.project_loaded) hooks.project_loaded();
}

namespace {

void build_project_tree(NodeTree& tree) {
    // project_read checks for this root name and the "Operator Pages" child.
    tree_create(tree, "Corvane Project", 0);
    serialize_pages(cursor_child({tree.root.get(), true}, "Operator Pages", 0), false);
}

}  // namespace

bool project_save(const std::string& path, std::string& error) {
    NodeTree tree;
    build_project_tree(tree);
    return tree_save(tree, path, error);
}

bool project_save_bytes(std::vector<uint8_t>& out) {
    NodeTree tree;
    build_project_tree(tree);
    out.clear();
    return node_write(*tree.root, out);
}

bool project_read(const std::string& path, NodeTree& tree, std::string& error) {
    if (!tree_load(tree, path, error)) return false;
    // A tree that parsed but lacks the root name or the page list is destroyed, and the reason
    // goes to error.
    if (std::strcmp(tree.root->name, "Corvane Project") == 0 && node_find_child(tree.root.get(), "Operator Pages", 0))
        return true;
    tree_destroy(tree);
    error = "'" + path + "' is not a project file (no \"Corvane Project\" / \"Operator Pages\")";
    return false;
}

LoadReport project_apply(NodeTree& tree, bool merge) {
    LoadReport report;
    serialize_pages(cursor_child({tree.root.get(), false}, "Operator Pages", 0), merge, &report);  // relinks
    return report;
}

namespace {

// A tree that could not be read is empty: applied, it empties the document (or merges
// nothing).
bool load_tree(NodeTree& tree, bool read_ok, std::string error, bool merge, LoadReport& report) {
    // The tree is applied even when reading failed, so a failed load without merge still empties
    // the document; the error is kept in the report.
    report = project_apply(tree, merge);
    report.error = std::move(error);
    return read_ok;
}

}  // namespace

bool project_load(const std::string& path, bool merge, LoadReport& report) {
    NodeTree tree;
    std::string error;
    const bool ok = tree_load(tree, path, error);
    return load_tree(tree, ok, std::move(error), merge, report);
}

bool project_load_bytes(const uint8_t* bytes, size_t size, bool merge, LoadReport& report) {
    NodeTree tree;
    const bool ok = tree_load_bytes(tree, bytes, size);
    return load_tree(tree, ok, ok ? "" : "not a project file (malformed node tree)", merge, report);
}

namespace {

// A page's saved form without its place in the list (the node's value), for telling
// pages apart wherever they stand.
std::vector<uint8_t> page_bytes(const TreeNode& node) {
    std::vector<uint8_t> out;
    node_write(node, out);
    // The four bytes at value_at are zeroed only when the output holds them, so equal pages
    // compare equal at any index.
    const size_t value_at = 2 + std::strlen(node.name);
    if (out.size() >= value_at + 4) std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(value_at), 4, 0);
    return out;
}

std::vector<uint8_t> page_bytes(OperatorPage& page) {
    TreeNode node;
    node.set_name("OpPage");
    // The page is written into a node of its own, as serialize_pages would write it, so its bytes
    // compare with a saved page's.
    page_serialize(page, {&node, true}, false);
    return page_bytes(node);
}

// A Load or Nop keeps the category it adopted when it loses its input, and saves it; a
// state brought back takes it from the bytes too, so that it is the state saved.
void restore_type_codes(OperatorPage& page, TreeCursor cursor) {
    for (size_t k = 0; k < page.operators.size(); ++k) {
        Operator& op = *page.operators[k];
        int32_t id = 0;
        transfer_s32(cursor_child(cursor, "Op", static_cast<int32_t>(k)), "_id", &id, 0);
        const uint32_t code = static_cast<uint32_t>(id);
        // A saved code is taken only when it names the same type as the current code and its upper
        // 16 bits are below kCategorySlots; otherwise creation's code stays.
        if (type_id_of(code) == type_id_of(op.block.type_code) && (code >> 16) < kCategorySlots)
            op.block.type_code = code;
    }
}

void read_page_from(OperatorPage& page, const TreeNode& node) {
    const TreeCursor cursor{const_cast<TreeNode*>(&node), false};
    transfer_string(cursor, "Name", page.name, kNameSize, "unnamed");
    // No report and no relink here; project_restore_bytes relinks once after every page.
    read_page(page, cursor, false, nullptr);
    restore_type_codes(page, cursor);
}

}  // namespace

bool project_restore_bytes(const uint8_t* bytes, size_t size, RestoreReport* report) {
    NodeTree tree;
    if (!tree_load_bytes(tree, bytes, size)) return false;
    RestoreReport local;
    RestoreReport& r = report ? *report : local;
    // The report is cleared, so it lists only this restore; without the caller's report a local
    // one is filled.
    r = {};
    const TreeCursor list = cursor_child({tree.root.get(), false}, "Operator Pages", 0);
    std::vector<const TreeNode*> wanted;
    for (int32_t i = 0; i < kMaxPages; ++i) {
        const TreeCursor node = cursor_child(list, "OpPage", i);
        if (!node.node) break;
        wanted.push_back(node.node);
    }
    auto& pages = document().pages;
    std::vector<std::vector<uint8_t>> have, want;
    for (const auto& page : pages) have.push_back(page_bytes(*page));
    for (const TreeNode* node : wanted) want.push_back(page_bytes(*node));
    // The pages equal at both ends stay as they are; those between are read again in
    // place, and the difference in number is removed or inserted there.
    size_t head = 0, tail = 0;
    while (head < have.size() && head < want.size() && have[head] == want[head]) ++head;
    // tail is bounded by what head left on each side, so no page counts for both ends. Example:
    // have A B C D, want A X D: head 1, tail 1, old_end 3, new_end 2; B is read again as X, C
    // removed.
    while (tail < have.size() - head && tail < want.size() - head &&
           have[have.size() - 1 - tail] == want[want.size() - 1 - tail])
        ++tail;
    const size_t old_end = have.size() - tail, new_end = want.size() - tail;
    size_t i = head;
    // Middle pages are paired by position and read again in place, each keeping its object.
    for (; i < old_end && i < new_end; ++i) {
        read_page_from(*pages[i], *wanted[i]);
        r.changed.push_back(pages[i]->name);
    }
    // Each removal moves the next page down to index i, so pages[i] is removed old_end - i times;
    // its name is taken before it is destroyed.
    for (size_t n = i; n < old_end; ++n) {
        r.removed.push_back(pages[i]->name);
        remove_page(pages[i].get());
    }
    // add_page appends, and the rotate moves the new page to index i, before the common tail;
    // insertion stops once add_page returns null. Example: have A D, want A X Y D: X goes in at 1,
    // then Y at 2.
    for (; i < new_end && add_page(); ++i) {
        std::rotate(pages.begin() + static_cast<std::ptrdiff_t>(i), pages.end() - 1, pages.end());
        read_page_from(*pages[i], *wanted[i]);
        r.added.push_back(pages[i]->name);
    }
    relink_document();
    for (const CategoryHooks& hooks : operator_seams().categories)
        if (hooks.project_loaded) hooks.project_loaded();
    return true;
}

void clipboard_copy(OperatorPage& page) {
    NodeTree& clip = document().clipboard;
    // The clipboard is replaced by a new "buffer" root holding the selected operators, shifted so
    // that the smallest x and y are 0.
    tree_create(clip, "buffer", 0);
    page_serialize(page, {clip.root.get(), true}, true);
}

void clipboard_paste(OperatorPage& page) {
    NodeTree& clip = document().clipboard;
    // The operators land at the page's cursor, selected, and page_serialize relinks the document.
    page_serialize(page, {clip.root.get(), false}, true);
}
