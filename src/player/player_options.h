// The player's command line: the normal player's (an export, its size, headless frames or
// the song into a WAV file) and the size-optimised player's.
#pragma once
#include <cstdint>
#include <string>

struct PlayerOptions {
    std::string data_path;  // test.exp; empty: the build's own blob, else "test.exp"
    bool headless = false;
    long frames = 0;        // headless: how many
    double time = 0;        // headless: the song time of the first frame, in seconds
    int32_t width = 1024, height = 768;
    std::string out_dir;    // headless: where frame00000.png ... go
    std::string wav_path;   // headless: write the song here instead of rendering frames
};

// Parses the command line; false with a message (usage included) on bad arguments.
bool parse_player_options(int argc, char** argv, PlayerOptions& out, std::string& error);
// The size-optimised player's: it has no headless frames and plays only the export it was
// built with, so it takes --size alone and refuses --headless and a test.exp by name.
bool parse_small_player_options(int argc, char** argv, PlayerOptions& out, std::string& error);
using PlayerOptionParser = bool (*)(int argc, char** argv, PlayerOptions& out, std::string& error);
