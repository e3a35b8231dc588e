// One row of an operator type's static parameter table. Rows run until a row of type
// PT_END. The first group of fields is the table's data; the second group is computed
// from the whole table at compile time (lay_out_rows, document/operator_type.h).
#pragma once
#include <cstdint>

#include "document/text_compile.h"

enum ParamType : uint32_t {
    PT_FLOAT = 0,      // 16-bit float code in the edit area, float in the runtime area
    PT_BYTE = 1,
    PT_U16 = 2,
    PT_U32 = 3,
    PT_HIDDEN = 4,     // byte the user never sees directly (choice flags)
    PT_PAD = 5,        // byte not copied into the runtime area, not stored
    PT_RESERVED8 = 6,  // eight bytes not copied, not stored
    PT_END = 255,
    PT_HEADER = 256,   // label = the operator type's name
    PT_CHOICE = 257,   // view on bits (mask = def) of the next stored byte row
    PT_STAGE = 258,    // texture-stage editor view on the next stored row
    PT_TABS = 259,     // tab selector; label holds the zero-separated tab names
    PT_GROUP = 260,    // rows up to the next group row show only while tab def is selected
    PT_TEXT = 261,     // text document (edit slot) and its compiled form (runtime slot)
    PT_SPLINE = 262,   // spline words (runtime slot only)
};

// (value, label) pairs ended by a null label.
struct ChoiceItem {
    uint32_t value;
    const char* label;
};

struct ParamDescriptor {
    uint32_t type;
    const char* label;
    const char* components;           // one letter per component; null = one component '0'
    uint32_t def;                     // default of every component; choice: mask; group: tab
    const ChoiceItem* choices = nullptr;  // PT_CHOICE
    TextKind text = TextKind::None;   // PT_TEXT: which compiler handles the row

    // Computed by lay_out_rows.
    int count = 0;
    int edit_stride = 0;
    int block_stride = 0;
    int edit_offset = -1;
    int block_offset = -1;
};

// Row builders, so that the per-class tables read as data.
constexpr ParamDescriptor row_header(const char* name) { return {PT_HEADER, name, nullptr, 0}; }
constexpr ParamDescriptor row_end() { return {PT_END, nullptr, nullptr, 0}; }
constexpr ParamDescriptor row_float(const char* label, const char* comps, uint32_t code) {
    return {PT_FLOAT, label, comps, code};
}
constexpr ParamDescriptor row_byte(const char* label, const char* comps, uint32_t def) {
    return {PT_BYTE, label, comps, def};
}
constexpr ParamDescriptor row_u16(const char* label, const char* comps, uint32_t def) {
    return {PT_U16, label, comps, def};
}
constexpr ParamDescriptor row_hidden(const char* label, uint32_t def, const char* comps = nullptr) {
    return {PT_HIDDEN, label, comps, def};
}
constexpr ParamDescriptor row_pad(const char* label, const char* comps = nullptr) {
    return {PT_PAD, label, comps, 0};
}
constexpr ParamDescriptor row_choice(const char* label, const ChoiceItem* choices, uint32_t mask) {
    return {PT_CHOICE, label, nullptr, mask, choices};
}
constexpr ParamDescriptor row_stage(const char* label) { return {PT_STAGE, label, nullptr, 0}; }
// The tab shown first; which tab is selected is the editor's business.
constexpr ParamDescriptor row_tabs(const char* names, uint32_t first) {
    return {PT_TABS, names, nullptr, first};
}
constexpr ParamDescriptor row_group(uint32_t tab) { return {PT_GROUP, "", nullptr, tab}; }
constexpr ParamDescriptor row_text(const char* label, TextKind kind) {
    return {PT_TEXT, label, nullptr, 0, nullptr, kind};
}
constexpr ParamDescriptor row_spline(const char* label) { return {PT_SPLINE, label, nullptr, 0}; }

// 16-bit float codes of the defaults the tables use.
constexpr uint32_t F16_ZERO = 0x0000;
constexpr uint32_t F16_ONE = 0x0400;
constexpr uint32_t F16_NINETY = 0x1DA0;
