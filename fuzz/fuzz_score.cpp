// Score text from outside: reading it either refuses it with "name:line: message" or
// gives song bytes, and whatever it gives must be a song the player accepts, with every
// placed note in it. The editor's model of it, written back with every block written anew,
// must read to the same song.
#include "music/score.h"
#include "music/song_model.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    Score score;
    std::string error;
    const ScoreSource source{"fuzz.score", text};
    if (!score_read({&source, 1}, score, error)) {
        if (error.rfind("fuzz.score:", 0) != 0) std::abort();
        return 0;
    }
    if (!score_check(score).empty()) return 0;
    const std::vector<uint8_t> bytes = score_song_bytes(score);
    const auto song = SongData::parse(bytes, error);
    if (!song) std::abort();
    for (int t = 0; t < kTracks; ++t)
        if (static_cast<size_t>(song->events(t)) != score.tracks[t].size()) std::abort();
    SongModel model;
    if (!song_model_read("fuzz.score", text, model, error)) std::abort();
    model.pattern_changed.assign(model.patterns_read, true);
    model.track_changed.fill(true);
    model.instrument_changed = model.score.defined;
    model.notes_changed = true;
    std::vector<uint8_t> rewritten;
    if (!score_compile_text("fuzz.score", song_model_write(model), rewritten, error) || rewritten != bytes)
        std::abort();
    return 0;
}
