// Every family's rows in the registry's order, all of them or a choice made at compile
// time: the small player registers only the types its export uses (the player's glue
// calls selected_rows with the export's type codes), so that the linker drops the
// computes, extras and tables of every other type.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "operators/mesh/mesh_family.h"
#include "operators/scene/engine_family.h"
#include "operators/scene/material_family.h"
#include "operators/scene/scene_family.h"
#include "operators/special/special_family.h"
#include "operators/texture/texture_family.h"

namespace family_rows {

inline constexpr std::span<const OperatorType> families[] = {
    special_family::types, scene_family::types,    texture_family::types,
    mesh_family::types,    material_family::types, engine_family::types,
};

constexpr bool listed(uint32_t type_code, std::span<const uint32_t> codes) {
    for (uint32_t c : codes)
        if (c == type_code) return true;
    return false;
}

// How many rows of the families have one of the codes.
constexpr size_t count_selected(std::span<const uint32_t> codes) {
    size_t n = 0;
    for (std::span<const OperatorType> family : families)
        for (const OperatorType& t : family) n += listed(t.type_code, codes);
    return n;
}

// The rows with one of the codes (every row when `every`), in the registry's order.
template <size_t N>
constexpr std::array<OperatorType, N> rows_where(std::span<const uint32_t> codes, bool every) {
    std::array<OperatorType, N> out{};
    size_t n = 0;
    for (std::span<const OperatorType> family : families)
        for (const OperatorType& t : family)
            if (every || listed(t.type_code, codes)) out[n++] = t;
    return out;
}

constexpr size_t kTypeCount = [] {
    size_t n = 0;
    for (std::span<const OperatorType> family : families) n += family.size();
    return n;
}();

// The rows with one of the codes; N is count_selected(codes).
template <size_t N>
constexpr std::array<OperatorType, N> selected_rows(std::span<const uint32_t> codes) {
    return rows_where<N>(codes, false);
}

constexpr std::array<OperatorType, kTypeCount> all_rows() { return rows_where<kTypeCount>({}, true); }

}  // namespace family_rows
