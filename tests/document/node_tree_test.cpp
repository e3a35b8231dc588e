/*
 * Checks the node tree's binary form and its typed transfers. A node is written as a zero marker
 * byte, a one-byte name length, the name, a little-endian 32-bit value, a 32-bit data length, the
 * data, a 32-bit child count and then the children. Tests build trees in memory or from hand-made
 * bytes, write or load them, and read values back through TreeCursor, whose flag selects writing
 * (true) or reading (false). Loading must fail on any truncated or out-of-range field and leave
 * the tree without a root.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/flt16.h"
#include "document/node_tree.h"
#include "document/tree_cursor.h"

namespace {

// Serialises one node with its whole subtree; a failed write counts as a test failure, and
// whatever bytes were produced are still returned.
std::vector<uint8_t> bytes_of(const TreeNode& node) {
    std::vector<uint8_t> out;
    EXPECT_TRUE(node_write(node, out));
    return out;
}

// Little-endian two's complement: -1 becomes FF FF FF FF, and 0x7FFFFFF0 becomes F0 FF FF 7F.
void put_s32(std::vector<uint8_t>& out, int32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
}

// One node header: marker, name, value, data length (data follows separately).
std::vector<uint8_t> node_head(const std::string& name, int32_t value, int32_t length) {
    std::vector<uint8_t> out;
    // The leading zero is the marker byte; the malformed-input test below shows a marker of 1
    // being rejected.
    out.push_back(0);
    out.push_back(static_cast<uint8_t>(name.size()));
    for (char ch : name) out.push_back(static_cast<uint8_t>(ch));
    put_s32(out, value);
    put_s32(out, length);
    return out;
}

}  // namespace

TEST(NodeTree, WritesTheDocumentedBytes) {
    NodeTree tree;
    tree_create(tree, "x", 7);
    // 15 bytes: marker 0, name length 1, 'x', value 7 in four bytes, data length 0 in four bytes,
    // child count 0 in four bytes.
    const std::vector<uint8_t> expected{0, 1, 'x', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes_of(*tree.root), expected);
}

TEST(NodeTree, ValuesTransferBothWays) {
    NodeTree tree;
    tree_create(tree, "root", 0);
    TreeCursor w{tree.root.get(), true};
    uint8_t byte = 200;
    int32_t negative = -2;
    float f = 0.3f;
    std::string s = "hello";
    transfer_u8(w, "b", &byte, 0);
    transfer_s32(w, "s", &negative, 0);
    transfer_float(w, "f", &f, 0.0f);
    transfer_string(w, "t", s, 32, "");
    // A byte is stored in four data bytes, so 200 becomes C8 00 00 00, and -2 becomes FE FF FF FF.
    EXPECT_EQ(node_find_child(tree.root.get(), "b", 0)->data, (std::vector<uint8_t>{0xC8, 0, 0, 0}));
    EXPECT_EQ(node_find_child(tree.root.get(), "s", 0)->data, (std::vector<uint8_t>{0xFE, 0xFF, 0xFF, 0xFF}));

    const std::vector<uint8_t> file = bytes_of(*tree.root);
    NodeTree back;
    ASSERT_TRUE(tree_load_bytes(back, file.data(), file.size()));
    TreeCursor r{back.root.get(), false};
    uint8_t b2 = 0;
    int32_t s2 = 0;
    float f2 = 0;
    std::string t2, shortened, missing;
    // The defaults of 1 differ from the stored values, so each assertion proves that the value
    // came from the file.
    transfer_u8(r, "b", &b2, 1);
    transfer_s32(r, "s", &s2, 1);
    transfer_float(r, "f", &f2, 1.0f);
    transfer_string(r, "t", t2, 32, "");
    // The size limit counts the terminator, so a limit of 4 keeps three characters, "hel". A
    // missing node yields its default cut the same way, "def".
    transfer_string(r, "t", shortened, 4, "");
    transfer_string(r, "none", missing, 4, "default");
    EXPECT_EQ(b2, 200);
    EXPECT_EQ(s2, -2);
    // Floats pass through a 16-bit code, so 0.3 comes back as 307/1024 (about 0.2998), which the
    // test compares exactly.
    EXPECT_EQ(f2, 307.0f / 1024);
    EXPECT_EQ(t2, "hello");
    EXPECT_EQ(shortened, "hel");
    EXPECT_EQ(missing, "def");
}

TEST(NodeTree, ShortDataReadsAsZeroAndMissingNodesAsDefaults) {
    NodeTree tree;
    tree_create(tree, "root", 0);
    // Data shorter than the four bytes a 32-bit value needs reads as zero, not as the default.
    // Only a node that is absent gives the default, here 1024 for "g".
    tree.root->append_child("i", 0)->data = {5, 0};
    tree.root->append_child("f", 0)->data = {1, 2, 3};
    TreeCursor r{tree.root.get(), false};
    uint32_t i = 9;
    uint16_t code = 9;
    uint16_t absent = 0;
    transfer_u32(r, "i", &i, 7);
    transfer_flt16(r, "f", &code, 7);
    transfer_flt16(r, "g", &absent, 1024);
    EXPECT_EQ(i, 0u);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(absent, 1024);
    // A cursor on no node yields a child cursor on no node, so transfers along a missing path fall
    // back to their defaults.
    EXPECT_EQ(cursor_child({nullptr, false}, "x", 0).node, nullptr);
}

TEST(NodeTree, Flt16RecordLayout) {
    uint8_t record[12];
    // The 12-byte record is compared in full for one code, then spot-checked for the smallest
    // nonzero code.
    flt16_record(0x8400, record);  // -1.0
    const uint8_t expected[12] = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(record, record + 12), std::vector<uint8_t>(expected, expected + 12));
    flt16_record(0x0001, record);
    EXPECT_EQ(record[0], 2);  // exponent field 0
    EXPECT_EQ(record[10], 0x40);
    // Steps by 0x35 through all 65536 codes and checks that each record maps back to its code.
    // Codes with bit 0x4000 set are skipped, so the round trip is claimed only for the others.
    for (uint32_t code = 0; code < 0x10000; code += 0x35) {
        if (code & 0x4000) continue;
        flt16_record(static_cast<uint16_t>(code), record);
        EXPECT_EQ(flt16_from_record(record), code);
    }
}

TEST(NodeTree, LongNamesAreCutAndCannotBeWritten) {
    NodeTree tree;
    tree_create(tree, "root", 0);
    // A 40-character name is cut to 31 characters and the node is marked with error, which makes
    // writing the whole tree fail.
    TreeNode* child = tree.root->append_child(std::string(40, 'n').c_str(), 0);
    EXPECT_EQ(std::string(child->name), std::string(31, 'n'));
    EXPECT_TRUE(child->error);
    std::vector<uint8_t> out;
    EXPECT_FALSE(node_write(*tree.root, out));
}

TEST(NodeTree, ManyChildrenAreFoundFirstInListOrder) {
    TreeNode root;
    // 1000 children share one name and differ in value; lookup matches name and value together.
    for (int i = 0; i < 1000; ++i) root.append_child("line", i);
    // A duplicate of (line, 500) appended later is not returned while the earlier one exists,
    // because lookup yields the first match in list order.
    TreeNode* twin = root.append_child("line", 500);
    EXPECT_EQ(node_find_child(&root, "line", 999), root.children[999].get());
    EXPECT_EQ(node_find_child(&root, "line", 500), root.children[500].get());
    EXPECT_NE(node_find_child(&root, "line", 500), twin);
    // A child appended after earlier lookups must still be found.
    TreeNode* late = root.append_child("late", 0);
    EXPECT_EQ(node_find_child(&root, "late", 0), late);
    EXPECT_EQ(node_find_child(&root, "line", 1000), nullptr);
}

// Reading never trusts a field: every malformed input fails cleanly and leaves no root.
TEST(NodeTree, MalformedInputFailsAndLeavesTheTreeEmpty) {
    // A valid two-node stream: root "a" with value 1 and three data bytes, and one child "b" with
    // no data and no children.
    std::vector<uint8_t> good = node_head("a", 1, 3);
    good.insert(good.end(), {1, 2, 3});
    put_s32(good, 1);
    const std::vector<uint8_t> child = node_head("b", 0, 0);
    good.insert(good.end(), child.begin(), child.end());
    put_s32(good, 0);

    NodeTree tree;
    ASSERT_TRUE(tree_load_bytes(tree, good.data(), good.size()));
    // Every proper prefix, including the empty one, must fail. The root left by the earlier
    // successful load must be gone afterwards.
    for (size_t n = 0; n < good.size(); ++n) {
        EXPECT_FALSE(tree_load_bytes(tree, good.data(), n)) << n;
        EXPECT_EQ(tree.root, nullptr);
    }

    std::vector<uint8_t> marker = good;
    marker[0] = 1;
    // A name length of 32 exceeds the 31 characters a name may hold.
    std::vector<uint8_t> long_name(60, 'a');
    long_name[0] = 0;
    long_name[1] = 32;
    // A data length near INT32_MAX with no bytes behind it must fail, and so must a negative
    // length.
    std::vector<uint8_t> huge_data = node_head("a", 0, 0x7FFFFFF0);
    std::vector<uint8_t> negative_data = node_head("a", 0, -1);
    std::vector<uint8_t> huge_count = node_head("a", 0, 0);
    // A child count of INT32_MAX followed by only 100 zero bytes: the load must fail once the
    // bytes run out.
    put_s32(huge_count, 0x7FFFFFFF);
    huge_count.resize(huge_count.size() + 100, 0);
    for (const auto* bad : {&marker, &long_name, &huge_data, &negative_data, &huge_count}) {
        EXPECT_FALSE(tree_load_bytes(tree, bad->data(), bad->size()));
        EXPECT_EQ(tree.root, nullptr);
    }
}

TEST(NodeTree, NestingBeyondTheDepthLimitFails) {
    // Builds a chain of depth nodes in which each node holds one child, except the last.
    auto nested = [](int depth) {
        std::vector<uint8_t> out;
        for (int i = 0; i < depth; ++i) {
            const auto head = node_head("n", i, 0);
            out.insert(out.end(), head.begin(), head.end());
            put_s32(out, i + 1 < depth ? 1 : 0);
        }
        return out;
    };
    NodeTree tree;
    // Exactly kMaxTreeDepth levels load; 100000 levels fail and leave no root.
    const auto ok = nested(kMaxTreeDepth);
    EXPECT_TRUE(tree_load_bytes(tree, ok.data(), ok.size()));
    const auto deep = nested(100000);
    EXPECT_FALSE(tree_load_bytes(tree, deep.data(), deep.size()));
    EXPECT_EQ(tree.root, nullptr);
}

TEST(NodeTree, MissingFileLoadsNothing) {
    NodeTree tree;
    tree_create(tree, "old", 0);
    std::string error;
    // A failed load clears the tree created just before it and names the path in the error.
    EXPECT_FALSE(tree_load(tree, "/nonexistent/dir/work.opg", error));
    EXPECT_NE(error.find("/nonexistent/dir/work.opg"), std::string::npos) << error;
    EXPECT_EQ(tree.root, nullptr);
}
