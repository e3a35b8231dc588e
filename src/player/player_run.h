// Playing an export: the graph is rebuilt, ":loader" runs once behind a progress display,
// then ":root" runs every frame with channel 0 (the time in bars) from the music, until
// the song ends or Escape is pressed. Headless, frames are rendered at 60 per second of
// song time (from --time) into numbered PNG files instead, or the song into a WAV file.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "player/exported_scripts.h"
#include "player/player_options.h"

namespace gfx {
class Device;
}
struct PlayerGraph;

// The export's bytes as the options choose them; false with a message.
bool load_export_data(const PlayerOptions& options, std::vector<uint8_t>& bytes, std::string& error);
// The blob and the song (music_state().own_song) of the export the player was built with,
// whatever the options say (the size-optimised player's loaders: they read no files).
bool use_embedded_export_data(const PlayerOptions& options, std::vector<uint8_t>& bytes, std::string& error);
bool use_embedded_export_song(const PlayerOptions& options, std::string& error);
using ExportDataLoader = bool (*)(const PlayerOptions& options, std::vector<uint8_t>& bytes, std::string& error);
using ExportSongLoader = bool (*)(const PlayerOptions& options, std::string& error);

// The song the export plays (music_state().own_song): the build's own song_data with the
// build's blob, else the song.bin beside the test.exp that is read; without one, the
// built-in song. False with a message when that song.bin is not a song.
bool load_export_song(const PlayerOptions& options, std::string& error);

// "frame00042.png" in dir.
std::string player_frame_path(const std::string& dir, long frame);

struct HeadlessFrames {
    int32_t width = 0, height = 0;
    double time = 0;  // the song time of the first frame, in seconds
    long count = 0;
};

// Draws a validated graph without a window: ":loader" once, then `frames.count` frames of
// ":root" 1/60 s of song time apart on device; after each, frame_done(f) says whether to
// go on. Whatever the graph made on the device is released, and the graph emptied, before
// it returns; false when frame_done stopped it.
bool render_headless(gfx::Device& device, PlayerGraph& graph, const HeadlessFrames& frames,
                     const std::function<bool(long)>& frame_done);

// The headless player (player_headless.cpp): the options' frames into PNG files, or the
// song into a WAV file.
int play_headless(const PlayerOptions& options, PlayerGraph& graph, std::string& error);
using HeadlessPlayer = int (*)(const PlayerOptions& options, PlayerGraph& graph, std::string& error);

// Plays the export, in a window or, with --headless, through `headless` (null in a player
// built without it); returns the process status, with a message in error when not 0.
int run_player(const PlayerOptions& options, std::vector<uint8_t> data, std::span<const ExportedScript> scripts,
               HeadlessPlayer headless, std::string& error);
