/*
 * Moves values between objects and node data, one routine serving both directions. cursor_child
 * finds a named, indexed child and creates it only when writing. Integers travel as 4
 * little-endian bytes, 16-bit float codes as a 12-byte record, floats through their code, and
 * strings as raw bytes without a terminator.
 */
#include "document/tree_cursor.h"

#include <algorithm>
#include <cstring>

#include "document/flt16.h"

TreeCursor cursor_child(TreeCursor cursor, const char* name, int32_t value) {
    // A cursor on no node yields another one, so under a missing parent every nested lookup and
    // transfer does nothing.
    if (!cursor.node) return {nullptr, cursor.writing};
    TreeNode* found = node_find_child(cursor.node, name, value);
    if (!found && cursor.writing) found = cursor.node->append_child(name, value);
    return {found, cursor.writing};
}

namespace {

void write_u32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t read_u32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
}

// Reading: the node's integer, or nothing when there is no node.
bool read_integer(TreeCursor c, const char* name, int32_t value, uint32_t* out) {
    const TreeNode* node = cursor_child(c, name, value).node;
    if (!node) return false;
    *out = node->data.size() >= 4 ? read_u32(node->data.data()) : 0;
    return true;
}

void write_integer(TreeCursor c, const char* name, int32_t value, uint32_t v) {
    TreeNode* node = cursor_child(c, name, value).node;
    if (!node) return;
    uint8_t bytes[4];
    write_u32(bytes, v);
    node_set_data(node, bytes, 4);
}

template <typename T>
void transfer_integer(TreeCursor c, const char* name, T* target, T def, int32_t value) {
    if (c.writing) {
        // int32_t keeps its bit pattern: -1 is stored as four 0xFF bytes and reads back as -1.
        // Reading a u8 from a stored 300 keeps only the low byte, 44.
        write_integer(c, name, value, static_cast<uint32_t>(*target));
        return;
    }
    *target = def;
    uint32_t v;
    if (read_integer(c, name, value, &v)) *target = static_cast<T>(v);
}

}  // namespace

void transfer_u8(TreeCursor c, const char* name, uint8_t* target, uint8_t def, int32_t value) {
    transfer_integer(c, name, target, def, value);
}
void transfer_u16(TreeCursor c, const char* name, uint16_t* target, uint16_t def, int32_t value) {
    transfer_integer(c, name, target, def, value);
}
void transfer_u32(TreeCursor c, const char* name, uint32_t* target, uint32_t def, int32_t value) {
    transfer_integer(c, name, target, def, value);
}
void transfer_s32(TreeCursor c, const char* name, int32_t* target, int32_t def, int32_t value) {
    transfer_integer(c, name, target, def, value);
}

void flt16_record(uint16_t code, uint8_t out[12]) {
    const uint32_t exponent = (code >> 10) & 15;
    // Bit 0 of the flags is the sign and bit 1 marks a zero exponent; only bit 0 is read back.
    // Example: code 0x3C00 gives flags 0, exponent 15 and a mantissa word of 0.
    const uint32_t flags = ((code & 0x8000) ? 1u : 0u) | (exponent == 0 ? 2u : 0u);
    write_u32(out, flags);
    write_u32(out + 4, exponent);
    // Shifting by 22 keeps only the code's low 10 bits, at the top of the word.
    write_u32(out + 8, static_cast<uint32_t>(code) << 22);
}

uint16_t flt16_from_record(const uint8_t* record) {
    const uint32_t flags = read_u32(record);
    const uint32_t exponent = read_u32(record + 4);
    const uint32_t mantissa = read_u32(record + 8) >> 22;
    return static_cast<uint16_t>(((flags & 1) ? 0x8000 : 0) | ((exponent & 15) << 10) | mantissa);
}

void transfer_flt16(TreeCursor c, const char* name, uint16_t* code, uint16_t def, int32_t value) {
    if (c.writing) {
        TreeNode* node = cursor_child(c, name, value).node;
        if (!node) return;
        uint8_t record[12];
        flt16_record(*code, record);
        node_set_data(node, record, 12);
        return;
    }
    *code = def;
    const TreeNode* node = cursor_child(c, name, value).node;
    if (!node) return;
    const uint8_t zero[12] = {};
    *code = flt16_from_record(node->data.size() >= 12 ? node->data.data() : zero);
}

void transfer_float(TreeCursor c, const char* name, float* target, float def, int32_t value) {
    // Reading passes the encoded default as the default, so a missing node returns the default
    // quantised to a 16-bit code.
    uint16_t code = flt16_encode(c.writing ? *target : def);
    transfer_flt16(c, name, &code, code, value);
    if (!c.writing) *target = flt16_decode(code);
}

void transfer_string(TreeCursor c, const char* name, std::string& target, int buffer_size,
                     const char* def, int32_t value) {
    if (c.writing) {
        TreeNode* node = cursor_child(c, name, value).node;
        // Writing stores the whole string, with no length limit and no terminating zero.
        if (node) node_set_data(node, target.data(), static_cast<int32_t>(target.size()));
        return;
    }
    // Example: buffer_size 1000 allows 999 characters, the default included; a size of 0 or less
    // reads an empty string.
    const size_t limit = buffer_size > 0 ? static_cast<size_t>(buffer_size - 1) : 0;
    target.assign(def, std::min(std::strlen(def), limit));
    const TreeNode* node = cursor_child(c, name, value).node;
    if (!node) return;
    const size_t n = std::min(node->data.size(), limit);
    target.assign(reinterpret_cast<const char*>(node->data.data()), n);
    // The buffer is terminated after the copied bytes: an embedded zero ends the text.
    target.resize(std::strlen(target.c_str()));
}

void transfer_string(TreeCursor c, const char* name, char* buffer, int buffer_size, const char* def,
                     int32_t value) {
    if (buffer_size <= 0) return;
    std::string text = c.writing ? std::string(buffer) : std::string();
    transfer_string(c, name, text, buffer_size, def, value);
    if (c.writing) return;
    // text holds at most buffer_size - 1 characters, so it fits the buffer together with its zero.
    std::memcpy(buffer, text.c_str(), text.size() + 1);
}
