// songgen's output besides the song bytes: the C++ source that embeds them, and a report.
#pragma once
#include "music/score.h"

#include <cstdint>
#include <string>
#include <vector>

namespace songgen {

// C++ source defining embedded_song() over the given bytes.
std::string song_source(const std::vector<uint8_t>& bytes);

// Counts, pitch range, last note and the peak of simultaneously pending note-offs.
void print_report(const Score& score);

}  // namespace songgen
