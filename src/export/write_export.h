// The intro export: every script translated to a C function, the graph of the two roots
// ":loader" and ":root" split into the data streams and the blob, written as
//   export.inc   the functions, their table quill_functions, the blob as intro_data and
//                the type codes of its operators as intro_types (the small player links
//                only those types)
//   test.exp     the blob
//   song.bin     the project's own song as song bytes, only when it has one; the same
//                bytes are in export.inc as song_data (a player without them plays the
//                built-in song)
//   raw/<name>   each stream (raw/ is created when missing; a file that cannot be
//                written is skipped)
// Everything is built in memory first and every file written to a temporary name; the
// files are renamed into place together, only when export.inc, test.exp and (with an own
// song) song.bin were all written, so a refused export changes nothing. Afterwards every script is compiled back to machine
// code.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

class ParameterBlock;

constexpr const char* kExportSongFile = "song.bin";
// The name of the list of type codes in export.inc.
constexpr const char* kExportTypeList = "intro_types";

struct ExportSummary {
    size_t visited = 0;   // new visits (operators)
    size_t repeats = 0;
    uint32_t functions = 0;
    uint32_t scripts_without_code = 0;  // not starting with their parameter list
    uint32_t scripts_not_compiling = 0;  // refused by the compiler: no code either
    size_t blob_bytes = 0;
    int raw_files_skipped = 0;
    std::string raw_error;  // why the first of them could not be written
};

struct ExportResult {
    bool ok = false;
    bool partly_written = false;  // the files were complete, but not all could be put in place
    std::string error;  // why nothing (or not everything) was written
    ExportSummary summary;
};

// The blob as C: "%s0x%02X," per byte, "\n\t" before every 32nd, then "\n};\n".
void append_byte_array(std::string& out, std::span<const uint8_t> bytes);

// Exports the graph of roots into folder `dir` (blob file "test.exp").
ExportResult write_export(std::span<ParameterBlock* const> roots, const std::string& dir);

// The Export action: ":loader" and ":root" must exist and be valid, else nothing happens
// and the result says which one and why.
ExportResult export_intro(const std::string& dir);
