// Node trees: the form of project files and of the page editor's clipboard. A node has a
// short name, a 32-bit value that tells equally named siblings apart, a blob of data and
// ordered children. A file is exactly one node, written recursively, little-endian:
//   u8 0, u8 name length (0..31), name, s32 value, s32 data length, data,
//   s32 child count, children.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct TreeNode {
    char name[32] = {};
    int32_t value = 0;
    std::vector<uint8_t> data;
    std::vector<std::unique_ptr<TreeNode>> children;
    TreeNode* parent = nullptr;
    bool error = false;  // name too long; such a node cannot be written
    // Index of the first child per (name, value), built by node_find_child for nodes with
    // many children and extended as children are appended.
    mutable std::unordered_map<std::string, size_t> child_index;
    mutable size_t indexed = 0;

    // Keeps at most 31 characters; a longer name sets the error flag.
    void set_name(const char* text);
    TreeNode* append_child(const char* name, int32_t value);
};

// Deeper nesting than any document has: reading fails instead of exhausting the stack.
constexpr int kMaxTreeDepth = 64;

// The first child in list order with this exact name and value, or null.
TreeNode* node_find_child(const TreeNode* parent, const char* name, int32_t value);
// A negative length fails.
bool node_set_data(TreeNode* node, const void* bytes, int32_t length);

// Appends the node's bytes; false (with the output as far as it got) at a node with the
// error flag.
bool node_write(const TreeNode& node, std::vector<uint8_t>& out);
bool node_write(const TreeNode& node, std::FILE* file);
// Parses one node from bytes[*pos..size) into node (replacing its children). Never reads
// past size, never allocates more than what remains of the input, fails beyond
// kMaxTreeDepth levels.
bool node_read(TreeNode& node, const uint8_t* bytes, size_t size, size_t* pos, int depth = 0);

struct NodeTree {
    std::unique_ptr<TreeNode> root;
    bool writing = false;
};

void tree_create(NodeTree& tree, const char* name, int32_t value);
// Files larger than this are refused before they are read, as is anything but a regular
// file (a FIFO, a device).
constexpr size_t kMaxTreeFileBytes = size_t{64} << 20;

// Replaces the root with the file's node; on any failure the tree is left empty (no root)
// and false is returned with the reason in `error`. Bytes after the root node are ignored.
bool tree_load(NodeTree& tree, const std::string& path, std::string& error);
bool tree_load_bytes(NodeTree& tree, const uint8_t* bytes, size_t size);
// Writes the file whole or not at all (an old file survives a failed write); `error`
// says why it failed.
bool tree_save(const NodeTree& tree, const std::string& path, std::string& error);
void tree_destroy(NodeTree& tree);
