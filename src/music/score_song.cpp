// From the expanded score to song bytes: the format's limits, the score's own
// expectations, and the layout.
#include "music/score.h"

#include "platform/file/read_file.h"

namespace {

// An origin index past the end of the list is reported as "score".
std::string origin_of(const Score& score, uint32_t origin) {
    return origin < score.origins.size() ? score.origins[origin] : std::string("score");
}

// Appends every problem it finds rather than stopping at the first, and starts each message with
// the originating source. The notes are expected in tick order.
void check_track(const Score& score, int t, std::vector<std::string>& problems) {
    const std::vector<ScoreNote>& notes = score.tracks[t];
    const std::string track = "track " + std::to_string(t) + ": ";
    if (!notes.empty() && !score.defined[t])
        problems.push_back(origin_of(score, notes[0].origin) + ": " + track + "has notes but no instrument");
    for (size_t e = 0; e < notes.size(); ++e) {
        const ScoreNote& n = notes[e];
        // The first note's delta is measured from tick 0. For example, notes at ticks 0 and 70000
        // give a delta of 70000, which is more than two bytes can hold.
        const int32_t delta = n.tick - (e ? notes[e - 1].tick : 0);
        const std::string at = origin_of(score, n.origin) + ": " + track + "note at tick " + std::to_string(n.tick) + ": ";
        if (n.pitch < 0 || n.pitch > 255)
            problems.push_back(at + "pitch " + std::to_string(n.pitch) + " is outside 0..255");
        if (delta > 0xFFFF) problems.push_back(at + "more than 65535 ticks after the note before it");
        if (n.duration < 1 || n.duration > 0xFFFF)
            problems.push_back(at + "duration " + std::to_string(n.duration) + " is outside 1..65535");
        // A song_ticks of 0 skips this check. The sum is widened to 64 bits so it cannot overflow.
        // For example, a note at tick 90 with duration 10 in a 100-tick song gives 100 >= 100,
        // which is reported.
        if (score.song_ticks && int64_t{n.tick} + n.duration >= score.song_ticks)
            problems.push_back(at + "its note-off falls after the end of the song");
    }
}

}  // namespace

std::vector<std::string> score_check(const Score& score) {
    std::vector<std::string> problems;
    for (int t = 0; t < kTracks; ++t) {
        check_track(score, t, problems);
        const size_t count = score.tracks[t].size();
        // expected_counts is optional; when present, each track's count must match it exactly.
        if (score.expected_counts && static_cast<size_t>((*score.expected_counts)[t]) != count)
            problems.push_back(origin_of(score, score.expected_origin) + ": track " + std::to_string(t) + ": " + std::to_string(count) +
                               " events, 'expect' says " + std::to_string((*score.expected_counts)[t]));
    }
    return problems;
}

std::vector<uint8_t> score_song_bytes(const Score& score) {
    std::array<std::vector<SongNote>, kTracks> tracks;
    for (int t = 0; t < kTracks; ++t) {
        tracks[t].reserve(score.tracks[t].size());
        // The origin is dropped here; song_build turns ticks into deltas.
        for (const ScoreNote& n : score.tracks[t]) tracks[t].push_back({n.pitch, n.tick, n.duration});
    }
    return song_build(score.instruments, tracks);
}

bool score_compile_text(const std::string& name, const std::string& text, std::vector<uint8_t>& song,
                        std::string& error) {
    Score score;
    const ScoreSource source{name, text};
    if (!score_read({&source, 1}, score, error)) return false;
    if (const std::vector<std::string> problems = score_check(score); !problems.empty()) {
        // Only the first problem reaches the caller.
        error = problems.front();
        return false;
    }
    song = score_song_bytes(score);
    return true;
}

bool score_compile_file(const std::string& path, std::vector<uint8_t>& song, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!read_file::read_all(path, "score", kScoreFileLimit, bytes, error)) return false;
    // The path serves as the source name in messages.
    return score_compile_text(path, std::string(bytes.begin(), bytes.end()), song, error);
}
