// The demo's soundtrack, carried inside the program as one SongData block: 16 instrument
// definitions, the 80-entry stream directory and the five event streams. The bytes are
// generated at build time from the score in tools/song/score/.
#pragma once
#include <cstdint>
#include <span>

std::span<const uint8_t> embedded_song();
