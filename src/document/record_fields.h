// The fields of a runtime record (a packed aggregate of numbers and arrays of them), found
// at compile time without naming them, so that a parameter table can be checked against
// the record it describes.
//
// The number of fields is the most braced initializers the record takes, one per field.
// A field's place is found by building the record with only that field's first element
// set to a marker (every byte 0x7F) and looking for the marker in its bytes: where it
// starts is the field's offset, its length the size of one element.
#pragma once
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

// A field that is an array of arrays takes its one initializer with braces elided (the
// marker lands on its first number, as wanted); clang warns about that elision.
#if defined(__clang__)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wmissing-braces"
#endif

namespace record_fields {

struct Cell {
    int offset = 0;
    int element = 0;  // bytes of one element (of the first, for an array of arrays)
};

// Converts to any field type: zero, or every byte 0x7F (a finite float as well).
struct Zero {
    template <typename T>
    constexpr operator T() const {
        return T{};
    }
};
struct Marker {
    template <typename T>
    constexpr operator T() const {
        std::array<uint8_t, sizeof(T)> bytes{};
        bytes.fill(0x7F);
        return std::bit_cast<T>(bytes);
    }
};

template <size_t>
using ZeroAt = Zero;

template <typename Record, size_t... I>
constexpr bool takes(std::index_sequence<I...>) {
    return requires { Record{{ZeroAt<I>{}}...}; };
}

template <typename Record, size_t N = 0>
constexpr size_t count() {
    if constexpr (N < 256 && takes<Record>(std::make_index_sequence<N + 1>{})) return count<Record, N + 1>();
    else return N;
}

// The record with field sizeof...(Before) marked and every other one zero.
template <typename Record, size_t... Before, size_t... After>
constexpr Record marked(std::index_sequence<Before...>, std::index_sequence<After...>) {
    return Record{{ZeroAt<Before>{}}..., {Marker{}}, {ZeroAt<After>{}}...};
}

template <typename Record, size_t Field>
constexpr Cell cell() {
    const Record record =
        marked<Record>(std::make_index_sequence<Field>{}, std::make_index_sequence<count<Record>() - Field - 1>{});
    const auto bytes = std::bit_cast<std::array<uint8_t, sizeof(Record)>>(record);
    Cell c;
    while (size_t(c.offset) < bytes.size() && bytes[size_t(c.offset)] != 0x7F) ++c.offset;
    while (size_t(c.offset + c.element) < bytes.size() && bytes[size_t(c.offset + c.element)] == 0x7F) ++c.element;
    return c;
}

template <typename Record, size_t... Field>
constexpr std::array<Cell, sizeof...(Field)> cells(std::index_sequence<Field...>) {
    return {cell<Record, Field>()...};
}

// Each field's offset and element size, in declaration order.
template <typename Record>
constexpr std::array<Cell, count<Record>()> fields() {
    return cells<Record>(std::make_index_sequence<count<Record>()>{});
}

}  // namespace record_fields

#if defined(__clang__)
#pragma clang diagnostic pop
#endif
