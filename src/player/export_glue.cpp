// The export's scripts and blob, compiled into the player. export.inc is included here
// first, with nothing in scope but player/generated_code.h, and reshaped by two macros:
// int(x) becomes the script language's truncation, and the untyped function table
// becomes a table of ExportedScript entries, each typed by its function's parameter list.
// An export of a project with its own song also holds song_data; where it does not, the
// name quill::song_data finds the stand-in of quill_absent instead (a namespace's own
// members hide those it takes from a using-directive). The list of the operator types the
// export uses, intro_types, becomes a constant the compiler can read: the small player
// (CORVANE_PLAYER_TYPES) registers only those types' rows; an export written before
// exports listed their types finds quill_absent's stand-in, and the player holds every
// type. Built without an export (CORVANE_EXPORT_INC undefined) every table is empty, and
// a small player holds every type.
#include "player/generated_code.h"

#ifdef CORVANE_EXPORT_INC
namespace quill_absent {
inline constexpr struct NoSongData {} song_data{};
inline constexpr struct NoTypeList {} intro_type_codes{};
}  // namespace quill_absent
#define __cdecl
#define int(x) int_of(x)
#define quill_functions quill_functions_unused = nullptr; ExportedScript quill_table
#define intro_types intro_types_unused = 0; constexpr unsigned int intro_type_codes
namespace quill {
using namespace quill_absent;
#include CORVANE_EXPORT_INC
}  // namespace quill
#undef intro_types
#undef quill_functions
#undef int
#undef __cdecl
#define QUILL_TABLE(name) quill::name, sizeof quill::name / sizeof quill::name[0]
#endif

#include "player/exported_scripts.h"

#ifdef CORVANE_EXPORT_INC
namespace {
template <size_t N>
std::span<const uint8_t> song_of(const unsigned char (&bytes)[N]) {
    return {bytes, N};
}
std::span<const uint8_t> song_of(quill_absent::NoSongData) { return {}; }
}  // namespace

std::span<const ExportedScript> exported_scripts() { return {QUILL_TABLE(quill_table)}; }
std::span<const uint8_t> embedded_export_data() { return {QUILL_TABLE(intro_data)}; }
std::span<const uint8_t> embedded_export_song() { return song_of(quill::song_data); }
#else
std::span<const ExportedScript> exported_scripts() { return {}; }
std::span<const uint8_t> embedded_export_data() { return {}; }
std::span<const uint8_t> embedded_export_song() { return {}; }
#endif

#ifdef CORVANE_PLAYER_TYPES
#include <type_traits>

#include "operators/family_rows.h"
#include "operators/registry.h"

namespace {
#ifdef CORVANE_EXPORT_INC
// The rows of the types the export lists, or every row when it lists none.
template <const auto& Codes>
constexpr auto rows_listed_in() {
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(Codes)>, quill_absent::NoTypeList>) {
        return family_rows::all_rows();
    } else {
        constexpr std::span<const uint32_t> codes = Codes;
        return family_rows::selected_rows<family_rows::count_selected(codes)>(codes);
    }
}
constexpr auto used_rows = rows_listed_in<quill::intro_type_codes>();
#else
constexpr auto used_rows = family_rows::all_rows();
#endif
}  // namespace

std::span<const OperatorType> player_operator_types() { return used_rows; }
#endif
