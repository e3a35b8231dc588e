/*
 * Turns a parsed MIDI file into score text and checks that text by compiling it. midi_to_score
 * converts each note's start and end to song ticks, drops the notes that cannot be placed, and
 * groups the rest by channel into tracks. write_track then cuts each track into bars, writes each
 * distinct bar body once as a pattern and lists where the patterns go, folding runs of one pattern
 * on consecutive bars into a single line. The text is laid out as instruments, then all patterns,
 * then all placements.
 */
#include "music/midi_import.h"

#include "music/score.h"
#include "music/score_words.h"
#include "platform/file/read_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace {

constexpr int kTicksPerBeat = 12;
// Pitch is key − 12: key 69 gives 57, and keys below 12 would be negative, so those notes are
// dropped.
constexpr int kKeyOfPitchZero = 12;  // MIDI key 69 is 440 Hz, the song's pitch 57

struct Placed {
    int64_t tick;
    int pitch;
    int64_t duration;
};

// Rounded to the nearest song tick: at 480 per quarter, tick 240 becomes 6 and tick 20 (0.5)
// becomes 1.
int64_t song_ticks(int64_t midi_ticks, int per_quarter) {
    return std::llround(static_cast<double>(midi_ticks) * kTicksPerBeat / per_quarter);
}

// One track's bars: each bar's "note" lines, shared between bars that hold the same.
void write_track(int track, std::vector<Placed>& notes, std::string& patterns, std::string& placements) {
    // Stable, so notes that start on the same tick keep the order they ended in.
    std::stable_sort(notes.begin(), notes.end(), [](const Placed& a, const Placed& b) { return a.tick < b.tick; });
    std::map<std::string, std::string> pattern_of;  // body -> name
    std::vector<std::pair<int64_t, std::string>> bars;
    for (size_t i = 0; i < notes.size();) {
        const int64_t bar = notes[i].tick / kTicksPerBar;
        std::string body;
        for (; i < notes.size() && notes[i].tick / kTicksPerBar == bar; ++i)
            body += "  note " + std::to_string(notes[i].tick % kTicksPerBar) + " " + score_note_name(notes[i].pitch) + " " +
                    std::to_string(notes[i].duration) + "\n";
        // Bars with identical text share one pattern; the number comes from the count before this
        // insert, so names run t3_1, t3_2 and on.
        auto [it, added] = pattern_of.try_emplace(body, "t" + std::to_string(track) + "_" +
                                                            std::to_string(pattern_of.size() + 1));
        if (added) patterns += "pattern " + it->second + " 1\n" + body + "end\n\n";
        bars.emplace_back(bar, it->second);
    }
    placements += "track " + std::to_string(track) + "\n";
    // Consecutive bars that play the same pattern become one line: bars 4, 5 and 6 all t0_2 give
    // "4 t0_2 x3".
    for (size_t i = 0; i < bars.size();) {
        size_t run = 1;
        while (i + run < bars.size() && bars[i + run].first == bars[i].first + int64_t(run) &&
               bars[i + run].second == bars[i].second)
            ++run;
        placements += "  " + std::to_string(bars[i].first) + " " + bars[i].second +
                      (run > 1 ? " x" + std::to_string(run) : "") + "\n";
        i += run;
    }
    placements += "end\n\n";
}

}  // namespace

bool midi_to_score(const MidiFile& midi, const std::string& name, MidiImport& out, std::string& error) {
    out = MidiImport{};
    std::array<std::vector<Placed>, kTracks> tracks;
    for (const MidiNote& n : midi.notes) {
        const int64_t tick = song_ticks(n.start, midi.ticks_per_quarter);
        // Only the start is checked against the last bar.
        if (n.key < kKeyOfPitchZero || tick / kTicksPerBar > kScoreLastBar) {
            ++out.dropped;
            continue;
        }
        // Start and end are rounded separately; the clamp raises a length of zero or less to one
        // tick and caps it at 0xFFFF.
        const int64_t length = song_ticks(n.end, midi.ticks_per_quarter) - tick;
        tracks[n.channel].push_back({tick, n.key - kKeyOfPitchZero, std::clamp<int64_t>(length, 1, 0xFFFF)});
        ++out.notes;
    }
    std::string instruments, patterns, placements;
    for (int t = 0; t < kTracks; ++t) {
        if (tracks[t].empty()) continue;
        ++out.tracks;
        instruments += "instrument " + std::to_string(t) + " channel" + std::to_string(t + 1) + "\n" +
                       score_default_instrument() + "end\n\n";
        write_track(t, tracks[t], patterns, placements);
    }
    std::string shown = name;  // in a comment, on one line
    // Keeps the name within its one comment line.
    std::replace_if(shown.begin(), shown.end(), [](char c) { return c == '\n' || c == '\r'; }, '?');
    out.score = "# Imported from " + shown + ": " + std::to_string(out.notes) +
                " notes. A quarter note of the file is a beat here (12 ticks);\n"
                "# each MIDI channel plays on the track of its number minus one.\n\n" +
                instruments + patterns + placements;
    std::vector<uint8_t> song;
    // Compiled only as a check and the bytes are discarded; out.score is left filled in even when
    // the check fails.
    if (!score_compile_text(name, out.score, song, error)) {
        error = "the notes do not fit a song: " + error;
        return false;
    }
    return true;
}

bool midi_import_file(const std::string& path, MidiImport& out, std::string& error) {
    std::vector<uint8_t> bytes;
    MidiFile midi;
    // Files over kMidiFileLimit are refused before they are parsed.
    if (!read_file::read_all(path, "MIDI file", kMidiFileLimit, bytes, error)) return false;
    if (!midi_read(bytes, midi, error)) {
        error = path + ": " + error;
        return false;
    }
    return midi_to_score(midi, path, out, error);
}
