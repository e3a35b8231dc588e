// An operator type as one row of data: its type code, menu entry, parameter table with
// the layout computed from it at compile time, input rule and compute function. The
// operator families write their rows with operator_type<rows, Params>(...) in their own
// folders; the registry (operators/registry.h) lists them and builds operators from them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "document/param_descriptor.h"
#include "document/record_fields.h"

class ParameterBlock;

enum Category : uint32_t {
    CAT_SCENE = 1,
    CAT_TEXTURE = 2,
    CAT_MESH = 3,
    CAT_VIDTEX = 4,
    CAT_MATERIAL = 5,
    CAT_ENGINE = 6,
    CAT_ANY = 0xFF0000,  // any category, in the input rules
};

enum OperatorKind : uint32_t { KIND_LOAD = 1, KIND_NOP = 2 };

// Layout string codes: the first byte of every runtime element; other bytes are 0.
enum LayoutCode : uint8_t {
    LC_FLOAT = 0,  // float from a 16-bit code
    LC_BYTE = 1,
    LC_U16 = 2,
    LC_U32 = 3,
    LC_BYTE_PLAIN = 4,  // hidden flag or mode byte
    LC_SKIP1 = 5,  // byte not copied
    LC_SKIP8 = 6,  // eight bytes not copied
    LC_END = 0xFF,
};

// The bytes of the runtime element a layout code starts.
constexpr size_t layout_element_size(uint8_t code) {
    switch (code) {
    case LC_FLOAT: case LC_U32: return 4;
    case LC_U16: return 2;
    case LC_SKIP8: return 8;
    default: return 1;
    }
}

// The number and categories of inputs a type accepts (checked by validation).
struct InputRule {
    enum Kind : uint8_t {
        None,     // no inputs
        All,      // one or more, all of category a
        Exactly,  // exactly min_a, all of category a
        Pair,     // exactly two: category a, then category b
        Runs,     // min_a..max_a of category a, then min_b..max_b of category b
        Adopt,    // exactly one of any category (or of a or b), whose category is adopted
    };
    Kind kind = None;
    uint32_t a = CAT_ANY, b = CAT_ANY;
    int min_a = 0, max_a = 0, min_b = 0, max_b = 0;
};
constexpr InputRule rule_none() { return {}; }
constexpr InputRule rule_all(uint32_t category) { return {InputRule::All, category}; }
constexpr InputRule rule_exactly(int n, uint32_t category) { return {InputRule::Exactly, category, CAT_ANY, n, n}; }
constexpr InputRule rule_pair(uint32_t a, uint32_t b) { return {InputRule::Pair, a, b}; }
constexpr InputRule rule_runs(uint32_t a, int min_a, int max_a, uint32_t b, int min_b, int max_b) {
    return {InputRule::Runs, a, b, min_a, max_a, min_b, max_b};
}
constexpr InputRule rule_adopt(uint32_t accept0 = CAT_ANY, uint32_t accept1 = CAT_ANY) {
    return {InputRule::Adopt, accept0, accept1};
}

// What an operator holds beyond its parameters (Storage's mesh), made by the type.
struct OperatorExtra {
    virtual ~OperatorExtra() = default;
};

struct OperatorType {
    uint32_t type_code;       // special operators: category 0
    int16_t id;               // the low 16 bits of the type code, signed
    const char* name;         // the header row's label (null without editor texts)
    const char* menu_label;   // null when not in the menu (or without editor texts); the letter after " - " picks it
    int mode;                 // the add menu's mode that shows it (kMenuAll, kMenuNone, 1..4)
    uint32_t kind;            // KIND_LOAD, KIND_NOP or 0
    InputRule inputs;
    void (*compute)(ParameterBlock& block);  // null: nothing to compute
    OperatorExtra* (*create_extra)();        // null: nothing beyond the parameters
    const ParamDescriptor* descriptors;      // laid out, ended by row_end() (LaidOut::descriptors)
    const uint8_t* layout;    // runtime_size codes and LC_END; null without a runtime area
    int edit_size;
    int runtime_size;
    size_t params_size;       // size of the type's runtime record, 0 when it has none
};

constexpr int kMenuAll = 0;    // shown under every mode
constexpr int kMenuNone = -1;  // not in the menu

// Whether the rows carry their editor texts: labels, component letters, choice texts, tab
// names, the type's name and menu entry. The small player (built with CORVANE_PLAYER_TYPES)
// runs an export without reading any of them, so there the laid-out rows and the type rows
// drop them, and an operator points only at the rows that hold values (LaidOut); the
// tables are still written once, with their texts, and read only at compile time, so no
// text is left in that program. What running an export reads stays: type code, layout
// string, sizes, offsets, counts, defaults, text kinds, input rule, compute and extra.
#ifdef CORVANE_PLAYER_TYPES
inline constexpr bool kEditorTexts = false;
#else
inline constexpr bool kEditorTexts = true;
#endif

namespace param_layout {

constexpr int value_size(uint32_t type) {
    switch (type) {
    case PT_FLOAT: case PT_U32: return 4;
    case PT_U16: return 2;
    case PT_RESERVED8: return 8;
    default: return 1;
    }
}

// A row's storage type is its layout code: hidden flag and mode bytes are code 4 (copied,
// exported as mode bytes, not animatable).
constexpr uint8_t code_of(uint32_t type) {
    switch (type) {
    case PT_FLOAT: return LC_FLOAT;
    case PT_BYTE: return LC_BYTE;
    case PT_HIDDEN: return LC_BYTE_PLAIN;
    case PT_U16: return LC_U16;
    case PT_U32: return LC_U32;
    case PT_PAD: return LC_SKIP1;
    default: return LC_SKIP8;
    }
}

constexpr int length(const char* text) {
    int n = 0;
    while (text[n]) ++n;
    return n;
}

template <size_t N>
struct LaidOutRows {
    std::array<ParamDescriptor, N> rows{};
    int edit_size = 0;
    int runtime_size = 0;
};

// Each row's component count, strides and offsets in the edit and runtime areas. Value
// rows without components get one component "0"; text rows take a pointer slot in both
// areas, spline rows one in the runtime area.
template <size_t N>
constexpr LaidOutRows<N> lay_out_rows(const ParamDescriptor (&table)[N]) {
    LaidOutRows<N> out;
    int e = 0, b = 0;
    for (size_t i = 0; i < N; ++i) {
        ParamDescriptor r = table[i];
        r.count = 0;
        r.edit_stride = r.block_stride = 0;
        r.edit_offset = r.block_offset = -1;
        switch (r.type) {
        case PT_END: case PT_HEADER: case PT_TABS: case PT_GROUP:
            break;
        case PT_CHOICE: case PT_STAGE:
            r.edit_offset = e;
            r.block_offset = b;
            break;
        case PT_TEXT:
            r.edit_offset = e;
            r.block_offset = b;
            r.edit_stride = r.block_stride = 8;
            e += 8;
            b += 8;
            break;
        case PT_SPLINE:
            r.edit_offset = e;
            r.block_offset = b;
            r.block_stride = 8;
            b += 8;
            break;
        default: {
            if (r.type > PT_RESERVED8) break;
            if (!r.components) r.components = "0";
            const int size = value_size(r.type);
            r.count = length(r.components);
            r.edit_offset = e;
            r.block_offset = b;
            r.edit_stride = r.block_stride = size;
            e += size * r.count;
            b += size * r.count;
        }
        }
        if (!kEditorTexts) {
            r.label = r.components = nullptr;
            r.choices = nullptr;
        }
        out.rows[i] = r;
        if (r.type == PT_END) break;
    }
    out.edit_size = e;
    out.runtime_size = b;
    return out;
}

// The layout string: one code per runtime byte (an element's first byte; the others 0),
// then LC_END.
template <int Size, size_t N>
constexpr std::array<uint8_t, Size + 1> layout_string(const std::array<ParamDescriptor, N>& rows) {
    std::array<uint8_t, Size + 1> out{};
    int at = 0;
    for (const ParamDescriptor& r : rows) {
        if (r.type == PT_END) break;
        if (r.type == PT_TEXT || r.type == PT_SPLINE) {
            out[at] = LC_SKIP8;
            at += 8;
        } else if (r.type <= PT_RESERVED8) {
            for (int i = 0; i < r.count; ++i) {
                out[at] = code_of(r.type);
                at += value_size(r.type);
            }
        }
    }
    out[Size] = LC_END;
    return out;
}

// The rows that hold a value, a text or a spline, then the end row: all that running an
// export reads of a table (headers, choices, stages, tabs and groups only show values).
constexpr bool holds_value(uint32_t type) { return type <= PT_RESERVED8 || type == PT_TEXT || type == PT_SPLINE; }

template <size_t N>
constexpr size_t count_value_rows(const std::array<ParamDescriptor, N>& rows) {
    size_t n = 0;
    for (const ParamDescriptor& r : rows) {
        if (r.type == PT_END) break;
        n += holds_value(r.type);
    }
    return n + 1;
}

template <size_t M, size_t N>
constexpr std::array<ParamDescriptor, M> value_rows(const std::array<ParamDescriptor, N>& rows) {
    std::array<ParamDescriptor, M> out{};
    size_t n = 0;
    for (const ParamDescriptor& r : rows) {
        if (r.type == PT_END || holds_value(r.type)) out[n++] = r;
        if (r.type == PT_END) break;
    }
    return out;
}

template <const auto& Table>
struct LaidOut {
    static constexpr auto rows = lay_out_rows(Table);
    static constexpr auto layout = layout_string<rows.runtime_size>(rows.rows);
    // The rows an operator of the type points at: without editor texts only the value rows.
    static constexpr auto value_rows_only = value_rows<count_value_rows(rows.rows)>(rows.rows);
    static constexpr const ParamDescriptor* descriptors() {
        if constexpr (kEditorTexts) return rows.rows.data();
        else return value_rows_only.data();
    }
};

// Checking a table against its runtime record (record_fields.h finds its fields): the
// rows that take room in the record and the record's fields go in the same order, one
// field per row, at the row's offset, as long as the row, its elements of the size of
// the row's components (a text, spline or reserved slot: 8 bytes of any elements). An
// array of arrays may hold consecutive rows of its element's size (a pass's texture
// stages).

constexpr bool is_slot(uint32_t type) { return type == PT_TEXT || type == PT_SPLINE || type == PT_RESERVED8; }
constexpr int room_of(const ParamDescriptor& r) {
    return r.type == PT_TEXT || r.type == PT_SPLINE ? 8 : r.count * value_size(r.type);
}

// The index of the first row that is not on its field (the end row when fields are left
// over), -1 when every row is.
template <const auto& Rows, typename Params>
constexpr int first_row_off_its_field() {
    constexpr auto fields = record_fields::fields<Params>();
    constexpr auto& laid = LaidOut<Rows>::rows;
    size_t k = 0;       // fields begun so far; the row is on field k - 1
    int field_end = 0;  // where that field ends
    size_t i = 0;
    for (; i < laid.rows.size() && laid.rows[i].type != PT_END; ++i) {
        const ParamDescriptor& r = laid.rows[i];
        if (!holds_value(r.type)) continue;
        const int end = r.block_offset + room_of(r);
        if (r.block_offset == field_end) {  // the row begins the next field
            if (k >= fields.size() || fields[k].offset != r.block_offset) return int(i);
            field_end = k + 1 < fields.size() ? fields[k + 1].offset : laid.runtime_size;
            ++k;
        }
        const int element = fields[k - 1].element;
        const bool sized = is_slot(r.type) ? r.block_offset == fields[k - 1].offset && end == field_end
                                           : element == value_size(r.type);
        if (!sized || end > field_end) return int(i);
    }
    return k == fields.size() ? -1 : int(i);
}

}  // namespace param_layout

// One type's row. Rows is its parameter table (a constexpr array ending in row_end(),
// starting with row_header(name)); Params its packed runtime record, whose size must be
// the table's runtime size.
template <const auto& Rows, typename Params = void>
constexpr OperatorType operator_type(uint32_t type_code, const char* menu_label, int mode, InputRule inputs,
                                     void (*compute)(ParameterBlock&) = nullptr, uint32_t kind = 0,
                                     OperatorExtra* (*create_extra)() = nullptr) {
    using Table = param_layout::LaidOut<Rows>;
    static_assert(Rows[0].type == PT_HEADER, "a parameter table starts with its header row");
    size_t params_size = 0;
    if constexpr (!std::is_void_v<Params>) {
        static_assert(sizeof(Params) == Table::rows.runtime_size, "the runtime record matches the table");
        static_assert(param_layout::first_row_off_its_field<Rows, Params>() == -1,
                      "the row at this index and its field of the runtime record differ in place or size");
        params_size = sizeof(Params);
    }
    const int runtime_size = Table::rows.runtime_size;
    return {type_code, static_cast<int16_t>(type_code & 0xFFFF), kEditorTexts ? Rows[0].label : nullptr,
            kEditorTexts ? menu_label : nullptr, mode, kind, inputs,
            compute, create_extra, Table::descriptors(), runtime_size ? Table::layout.data() : nullptr,
            Table::rows.edit_size, runtime_size, params_size};
}

// A type whose layout string is given instead of following its rows: ChannelAnim and Time
// keep their Mode byte as a plain byte (code 1). Layout must have the runtime size.
template <const auto& Rows, const auto& Layout>
constexpr OperatorType with_layout(OperatorType type) {
    static_assert(std::size(Layout) == param_layout::LaidOut<Rows>::rows.runtime_size + 1,
                  "one code per runtime byte and the end code");
    type.layout = Layout;
    return type;
}
