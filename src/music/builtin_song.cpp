// The choice between the project's own song and the built-in one. This file is built
// beside the generated song bytes, in the library that carries them, so that the music
// library itself can be linked by the generator that makes them.
#include "music/embedded_song.h"
#include "music/music.h"

#include <algorithm>
#include <optional>

std::span<const uint8_t> music_song_bytes() {
    const std::vector<uint8_t>& own = music_state().own_song;
    return own.empty() ? embedded_song() : std::span<const uint8_t>(own);
}

bool music_render_song(const ProgressFn& progress) {
    std::string error;
    const std::optional<SongData> song = SongData::parse(music_song_bytes(), error);
    if (!song) {
        music_stop_background_render();
        std::fill(music_pcm().begin(), music_pcm().end(), int16_t{0});
        return false;
    }
    music_render_song(*song, progress);
    return true;
}
