// The export's scripts and blob, compiled into the player. export.inc is included here
// first, with nothing in scope but player/generated_code.h, and reshaped by two macros:
// int(x) becomes the script language's truncation, and the untyped function table
// becomes a table of ExportedScript entries, each typed by its function's parameter list.
// An export of a project with its own song also holds song_data; where it does not, the
// name quill::song_data finds the stand-in of quill_absent instead (a namespace's own
// members hide those it takes from a using-directive). Built without an export
// (CORVANE_EXPORT_INC undefined) every table is empty.
#include "player/generated_code.h"

#ifdef CORVANE_EXPORT_INC
namespace quill_absent {
inline constexpr struct NoSongData {} song_data{};
}  // namespace quill_absent
#define __cdecl
#define int(x) int_of(x)
#define quill_functions quill_functions_unused = nullptr; ExportedScript quill_table
namespace quill {
using namespace quill_absent;
#include CORVANE_EXPORT_INC
}  // namespace quill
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
