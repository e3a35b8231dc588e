// Where an export's bytes go in a packed player: each part of the export as it is and
// compressed the way the packed player compresses it (a part compresses a little better
// inside the whole program, which the packer compresses at once).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

struct SizePart {
    std::string name;
    size_t bytes = 0;
    size_t packed = 0;
};

// The parts of the export in `dir`: its data (test.exp), its scripts as generated C++
// (export.inc; compiled, they are part of the player's code) and its song (song.bin when
// the export carries one, else the built-in song). A missing file counts as empty.
std::vector<SizePart> export_size_parts(const std::string& dir);

// One line per part and a total, in columns.
std::string format_size_report(const std::vector<SizePart>& parts);
