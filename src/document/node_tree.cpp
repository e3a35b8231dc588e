/*
 * Builds, serializes and parses the node trees laid out in the header. Each node owns its children
 * through unique_ptr and keeps a raw pointer to its parent. Writing recurses depth first into a
 * byte vector, which is then written to a FILE or, via atomic_file, to a path. Reading checks
 * every field against the bytes that remain and caps depth and child counts before it recurses or
 * allocates. tree_load and tree_load_bytes empty the tree first and install a root only when
 * parsing succeeds, so a failure leaves no root.
 */
#include "document/node_tree.h"

#include <cstring>

#include "platform/file/atomic_file.h"
#include "platform/file/read_file.h"

// A 40-character text keeps its first 31 characters and sets error. Nothing here clears the flag,
// so node_write refuses the node from then on.
void TreeNode::set_name(const char* text) {
    const size_t n = std::strlen(text);
    const size_t kept = n > 31 ? 31 : n;
    std::memcpy(name, text, kept);
    name[kept] = '\0';
    if (n > 31) error = true;
}

TreeNode* TreeNode::append_child(const char* child_name, int32_t child_value) {
    auto child = std::make_unique<TreeNode>();
    child->set_name(child_name);
    child->value = child_value;
    child->parent = this;
    children.push_back(std::move(child));
    return children.back().get();
}

namespace {

// The key is the name, a NUL, then the value's 4 bytes in host order. A name holds no NUL, so the
// separator keeps different (name, value) pairs from producing equal keys.
std::string child_key(const char* name, int32_t value) {
    std::string key(name);
    key.push_back('\0');
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
    return key;
}

constexpr size_t kIndexFrom = 16;  // fewer children are simply scanned

}  // namespace

TreeNode* node_find_child(const TreeNode* parent, const char* name, int32_t value) {
    if (!parent) return nullptr;
    const auto& kids = parent->children;
    // Lists shorter than 16 children are scanned in order. Longer lists use the index.
    if (kids.size() < kIndexFrom) {
        for (const auto& c : kids)
            if (c->value == value && std::strcmp(c->name, name) == 0) return c.get();
        return nullptr;
    }
    // indexed counts the children already in child_index, so each call indexes only children
    // appended since the last one. emplace keeps an existing key, so the first child in list order
    // wins, as the header promises.
    for (; parent->indexed < kids.size(); ++parent->indexed) {
        const TreeNode* c = kids[parent->indexed].get();
        parent->child_index.emplace(child_key(c->name, c->value), parent->indexed);
    }
    const auto it = parent->child_index.find(child_key(name, value));
    return it == parent->child_index.end() ? nullptr : kids[it->second].get();
}

bool node_set_data(TreeNode* node, const void* bytes, int32_t length) {
    if (!node || length < 0) return false;
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    node->data.assign(b, b + length);
    return true;
}

namespace {

void put_u8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
void put_s32(std::vector<uint8_t>& out, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(u >> (8 * i)));
}

bool get_s32(const uint8_t* bytes, size_t size, size_t* pos, int32_t* v) {
    // Given *pos <= size, subtracting avoids overflowing *pos + 4.
    if (size - *pos < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(bytes[*pos + i]) << (8 * i);
    *pos += 4;
    *v = static_cast<int32_t>(u);
    return true;
}

// The smallest encoding of a node: marker, name length, value, data length, child count.
constexpr size_t kMinNodeBytes = 14;

}  // namespace

bool node_write(const TreeNode& node, std::vector<uint8_t>& out) {
    if (node.error) return false;
    const size_t n = std::strlen(node.name);
    // The marker byte comes first; node_read rejects a node whose first byte is anything else.
    put_u8(out, 0);
    // The name length fits a byte because set_name and node_read both keep names at most 31
    // characters.
    put_u8(out, static_cast<uint8_t>(n));
    out.insert(out.end(), node.name, node.name + n);
    put_s32(out, node.value);
    put_s32(out, static_cast<int32_t>(node.data.size()));
    out.insert(out.end(), node.data.begin(), node.data.end());
    put_s32(out, static_cast<int32_t>(node.children.size()));
    for (const auto& c : node.children)
        if (!node_write(*c, out)) return false;
    return true;
}

bool node_write(const TreeNode& node, std::FILE* file) {
    std::vector<uint8_t> bytes;
    const bool ok = node_write(node, bytes);
    // What was produced is written even on failure: the file ends where the bad node stands.
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return ok && written;
}

bool node_read(TreeNode& node, const uint8_t* bytes, size_t size, size_t* pos, int depth) {
    // The depth limit is checked before any byte is read, so a deeply nested input fails instead
    // of recursing further.
    if (depth >= kMaxTreeDepth) return false;
    if (size - *pos < 2 || bytes[*pos] != 0) return false;
    const size_t n = bytes[*pos + 1];
    *pos += 2;
    // 32 or more is rejected because name has room for 31 characters plus the terminator.
    if (n >= 32 || size - *pos < n) return false;
    std::memcpy(node.name, bytes + *pos, n);
    node.name[n] = '\0';
    *pos += n;
    int32_t length = 0;
    if (!get_s32(bytes, size, pos, &node.value) || !get_s32(bytes, size, pos, &length)) return false;
    // A length beyond what remains is a short read, found before anything is allocated.
    if (length < 0 || size - *pos < static_cast<size_t>(length)) return false;
    node.data.assign(bytes + *pos, bytes + *pos + length);
    *pos += static_cast<size_t>(length);
    // Existing children and their index are dropped so that a reused node holds only what is
    // parsed.
    node.children.clear();
    node.child_index.clear();
    node.indexed = 0;
    int32_t count = 0;
    if (!get_s32(bytes, size, pos, &count)) return false;
    // Every child takes at least 14 bytes, so with 100 bytes left the limit is 100 / 14 = 7
    // children. A larger count fails before any child is appended.
    if (count > 0 && static_cast<size_t>(count) > (size - *pos) / kMinNodeBytes) return false;
    for (int32_t i = 0; i < count; ++i) {
        // The child is appended before it is parsed, so on failure the partly read subtree stays
        // attached to node.
        TreeNode* child = node.append_child("", 0);
        if (!node_read(*child, bytes, size, pos, depth + 1)) return false;
    }
    return true;
}

void tree_create(NodeTree& tree, const char* name, int32_t value) {
    tree.root = std::make_unique<TreeNode>();
    tree.root->set_name(name);
    tree.root->value = value;
    tree.writing = true;
}

bool tree_load_bytes(NodeTree& tree, const uint8_t* bytes, size_t size) {
    tree.root.reset();
    tree.writing = false;
    auto root = std::make_unique<TreeNode>();
    size_t pos = 0;
    // The root is parsed into a separate node and moved into the tree only on success.
    if (!node_read(*root, bytes, size, &pos)) return false;
    tree.root = std::move(root);
    return true;
}

bool tree_load(NodeTree& tree, const std::string& path, std::string& error) {
    tree.root.reset();
    tree.writing = false;
    std::vector<uint8_t> bytes;
    std::string why;
    if (!read_file::read_all(path, "project file", kMaxTreeFileBytes, bytes, why)) {
        error = why;
        return false;
    }
    if (tree_load_bytes(tree, bytes.data(), bytes.size())) return true;
    error = "'" + path + "' is not a project file (malformed node tree)";
    return false;
}

bool tree_save(const NodeTree& tree, const std::string& path, std::string& error) {
    if (!tree.root) {
        error = "'" + path + "' was not written: the tree is empty";
        return false;
    }
    bool complete = true;
    // complete records a node in error, while the callback's result reports only stream errors.
    const bool written = atomic_file::write(path, [&](std::FILE* f) {
        complete = node_write(*tree.root, f);
        return !std::ferror(f);
    }, error);
    // When the callback reported no stream error, the file is written even if the tree stopped at
    // a node in error. This case is reported separately.
    if (written && !complete) error = "'" + path + "' was written only up to a node in error";
    return written && complete;
}

void tree_destroy(NodeTree& tree) { tree.root.reset(); }
