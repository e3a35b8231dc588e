// TreeCursor: a node and a direction. Every object saves and loads with one routine that
// runs through a cursor: writing creates the nodes it looks for, reading only finds them.
// A cursor on no node is valid and finds nothing. Reading first stores the default into
// the target, so a missing node leaves the default.
#pragma once
#include <cstdint>
#include <string>

#include "document/node_tree.h"

struct TreeCursor {
    TreeNode* node = nullptr;
    bool writing = false;
};

TreeCursor cursor_child(TreeCursor cursor, const char* name, int32_t value);

// Integers take 4 bytes of node data (little-endian, zero-extended); a node with fewer
// than 4 bytes reads as 0.
void transfer_u8(TreeCursor c, const char* name, uint8_t* target, uint8_t def, int32_t value = 0);
void transfer_u16(TreeCursor c, const char* name, uint16_t* target, uint16_t def, int32_t value = 0);
void transfer_u32(TreeCursor c, const char* name, uint32_t* target, uint32_t def, int32_t value = 0);
void transfer_s32(TreeCursor c, const char* name, int32_t* target, int32_t def, int32_t value = 0);
// A 16-bit float code as the 12-byte record (flags, exponent, mantissa << 22); fewer than
// 12 bytes read as code 0.
void transfer_flt16(TreeCursor c, const char* name, uint16_t* code, uint16_t def, int32_t value = 0);
// A float through its 16-bit code: it comes back quantised to the code.
void transfer_float(TreeCursor c, const char* name, float* target, float def, int32_t value = 0);
// A string of at most buffer_size - 1 characters.
void transfer_string(TreeCursor c, const char* name, char* buffer, int buffer_size, const char* def,
                     int32_t value = 0);
void transfer_string(TreeCursor c, const char* name, std::string& target, int buffer_size,
                     const char* def, int32_t value = 0);

// The 12-byte record of a 16-bit float code, and back.
void flt16_record(uint16_t code, uint8_t out[12]);
uint16_t flt16_from_record(const uint8_t* record);
