// Reading a score's text. Line-based; a word starting with '#' starts a comment. Top-level
// blocks:
//
//   scale <root> major|minor            key for degree numbers in patterns
//   expect <16 event counts>            the build fails when the tracks come out otherwise
//   song_ticks <n>                      every note-off must fall before this tick
//   instrument <track> <name> ... end   one instrument definition (see read_instrument)
//   prog <name> <shift>...              diatonic shift per bar, cycled
//   pattern <name> <bars> ... end       notes (see read_pattern)
//   track <n> ... end                   placements: <bar> <pattern> [x<times>] [+/-<shift>]
//                                       [prog=<name>]
#include "music/score.h"

#include "music/instrument_fields.h"
#include "music/score_words.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <sstream>

namespace {

// Only lines with words after the comment is stripped are kept. `where` numbers lines from 1 for
// messages, `number` from 0 for ScoreBlock.
struct Line {
    std::string where;  // "name:line"
    std::vector<std::string> words;
    int source = 0, number = 0;  // which text, which of its lines (from 0)
};

// Thrown by fault and caught only in score_read, which turns any mistake into the error text.
struct Fault {
    std::string message;
};

[[noreturn]] void fault(const Line& line, const std::string& message) {
    throw Fault{line.where + ": " + message};
}

// A comment starts with a '#' at the start of a word; "F#4" is a note.
std::string strip_comment(const std::string& text) {
    // Example: in "C4 F#4 # lead" the cut falls at " #", while the '#' of "F#4" follows a letter
    // and stays.
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1]))))
            return text.substr(0, i);
    return text;
}

// All sources go into one list in order, so a pattern or prog named in one source can be used in a
// later one.
void read_lines(std::span<const ScoreSource> sources, std::vector<Line>& lines) {
    for (size_t s = 0; s < sources.size(); ++s) {
        std::istringstream in(sources[s].text);
        std::string text;
        for (int number = 1; std::getline(in, text); ++number) {
            text = strip_comment(text);
            std::istringstream words(text);
            Line line{sources[s].name + ":" + std::to_string(number), {}, static_cast<int>(s), number - 1};
            for (std::string w; words >> w;) line.words.push_back(w);
            if (!line.words.empty()) lines.push_back(std::move(line));
        }
    }
}

// Word count and range are both checked. "12x" and "3.5" stop early and count as not a number. A
// value too large for int makes stoi throw, which is caught and reported the same way.
int to_int(const Line& line, const std::string& text, int lo, int hi) {
    size_t used = 0;
    int value = 0;
    try {
        value = std::stoi(text, &used);
    } catch (...) {
        used = 0;
    }
    if (used == 0 || used != text.size()) fault(line, "not a number: '" + text + "'");
    if (value < lo || value > hi)
        fault(line, text + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
    return value;
}

// "C0" is note 0, "A4" is 57 (440 Hz); '#' and 'b' alter by a semitone. Octaves run to 99;
// whether the pitch fits a song is checked once the notes are placed.
std::optional<int> note_name(const std::string& text) {
    // Semitones above C of the letters A to G. Example: "A4" is 9 + 12 * 4 = 57, and "Cb0" is -1.
    static const int letters[7] = {9, 11, 0, 2, 4, 5, 7};  // A..G
    if (text.size() < 2 || text[0] < 'A' || text[0] > 'G') return std::nullopt;
    int pitch = letters[text[0] - 'A'];
    size_t i = 1;
    if (text[i] == '#') pitch += 1, ++i;
    else if (text[i] == 'b') pitch -= 1, ++i;
    // The octave is one or two digits: "C#" has none and "C100" has three, so both fail.
    if (i >= text.size() || text.size() - i > 2 ||
        text.find_first_not_of("0123456789", i) != std::string::npos)
        return std::nullopt;
    return pitch + 12 * std::stoi(text.substr(i));
}

// Rounds toward minus infinity. For floor_div(-1, 7): -1 / 7 is 0, the remainder is nonzero and
// the signs differ, so the result is -1.
int floor_div(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

}  // namespace

// Example: root 11 in minor, degree -1: octave -1, steps[6] = 10, so the pitch is 11 - 12 + 10 =
// 9.
int ScoreScale::pitch_of(int degree) const {
    const int octave = floor_div(degree, 7);
    return root + 12 * octave + steps[degree - 7 * octave];
}

// Example: root 11, pitch 59 gives rel 48, octave 4 and steps[0] = 0, so degree 28. Pitches
// outside the scale give nullopt.
std::optional<int> ScoreScale::degree_of(int pitch) const {
    const int rel = pitch - root, octave = floor_div(rel, 12);
    for (int k = 0; k < 7; ++k)
        if (steps[k] == rel - 12 * octave) return 7 * octave + k;
    return std::nullopt;
}

int ScorePattern::pitch_of(const PatternNote& note, int shift) const {
    return note.is_degree ? scale.pitch_of(base_degree + note.value + shift) + note.alter : note.value;
}

// Example: a 2-bar pattern at bar 4 x3 starts at ticks 192, 288 and 384. Each time through gets
// the shift of its own first bar.
void score_place(const ScorePattern& pattern, const ScorePlacement& placement, uint32_t origin,
                 std::vector<ScoreNote>& out) {
    const int bars = pattern.ticks / kTicksPerBar;
    for (int r = 0; r < placement.times; ++r) {
        const int start = (placement.bar + r * bars) * kTicksPerBar;
        const int shift = placement.shift_at(r, bars);
        for (const PatternNote& n : pattern.notes)
            out.push_back({start + n.tick, pattern.pitch_of(n, shift), n.length(), origin});
    }
}

namespace {

// A scale line affects only patterns read after it, because each pattern copies the scale in
// force. `notes` counts every placed note before expansion, which bounds what the score can grow
// to.
struct Reader {
    std::vector<Line> lines;
    size_t pos = 0;
    ScoreScale scale;
    ScoreLayout layout;
    std::map<std::string, int> patterns;  // index into layout.patterns
    std::map<std::string, std::vector<int>> progs;
    size_t notes = 0;  // placed so far, on all tracks
    Score& score;

    explicit Reader(Score& s) : score(s) {}

    // Has no bounds check; callers test pos < lines.size() first.
    const Line& next() { return lines[pos++]; }

    // Lines up to the matching "end"; `where` gets the lines from the head to the end.
    std::vector<const Line*> block(const Line& head, ScoreBlock* where = nullptr) {
        std::vector<const Line*> body;
        while (pos < lines.size()) {
            const Line& line = next();
            if (line.words[0] == "end") {
                if (where) *where = {head.source, head.number, line.number};
                return body;
            }
            body.push_back(&line);
        }
        fault(head, "'" + head.words[0] + "' without 'end'");
    }

    // After all lines are read, each track is sorted by tick. The stable sort keeps same-tick
    // notes in the order their placements and patterns wrote them.
    void read_all() {
        while (pos < lines.size()) {
            const Line& line = next();
            const std::string& w = line.words[0];
            if (w == "scale") read_scale(line);
            else if (w == "expect") read_expect(line);
            else if (w == "song_ticks") score.song_ticks = to_int(line, arg(line, 1), 1, 1 << 30);
            else if (w == "instrument") read_instrument(line);
            else if (w == "prog") read_prog(line);
            else if (w == "pattern") read_pattern(line);
            else if (w == "track") read_track(line);
            else fault(line, "unknown directive '" + w + "'");
        }
        for (auto& notes : score.tracks)
            std::stable_sort(notes.begin(), notes.end(),
                             [](const ScoreNote& a, const ScoreNote& b) { return a.tick < b.tick; });
    }

    static const std::string& arg(const Line& line, size_t i) {
        if (i >= line.words.size()) fault(line, "'" + line.words[0] + "' needs more values");
        return line.words[i];
    }

    // Appending "0" lets note_name read a bare root as octave 0. "F#" gives 6, and "Cb" gives -1,
    // which the double modulo turns into 11.
    void read_scale(const Line& line) {
        const auto root = note_name(arg(line, 1) + "0");
        if (!root) fault(line, "bad root '" + line.words[1] + "'");
        scale.root = (*root % 12 + 12) % 12;
        const std::string& mode = arg(line, 2);
        if (mode == "minor") scale.steps = {0, 2, 3, 5, 7, 8, 10};
        else if (mode == "major") scale.steps = {0, 2, 4, 5, 7, 9, 11};
        else fault(line, "scale mode is 'major' or 'minor'");
    }

    // The line's origin is recorded so that score_check can name this line when the counts differ.
    void read_expect(const Line& line) {
        if (line.words.size() != kTracks + 1) fault(line, "expect needs 16 counts");
        std::array<int, kTracks> counts{};
        for (int t = 0; t < kTracks; ++t) counts[t] = to_int(line, line.words[t + 1], 0, 1 << 20);
        score.expected_counts = counts;
        layout.expect_line = ScoreBlock{line.source, line.number, line.number};
        score.expected_origin = static_cast<uint32_t>(score.origins.size());
        score.origins.push_back(line.where);
    }

    // Shifts start at the third word. A bare "prog" has no shifts and faults before its name is
    // asked for.
    void read_prog(const Line& line) {
        std::vector<int> shifts;
        for (size_t i = 2; i < line.words.size(); ++i)
            shifts.push_back(to_int(line, line.words[i], -64, 64));
        if (shifts.empty()) fault(line, "prog needs a name and shifts");
        // One meaning per name, as for patterns: a placement names the prog it follows.
        if (!progs.emplace(arg(line, 1), shifts).second) fault(line, "prog '" + line.words[1] + "' twice");
    }

    void read_instrument(const Line& head);
    void read_pattern(const Line& head);
    void read_track(const Line& head);
};

// ---- instruments -------------------------------------------------------------------

int unit_type(const Line& line, const std::string& name) {
    const auto type = score_word_value(score_unit_types(), name);
    if (type) return *type;
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])))
        fault(line, "unknown unit type '" + name + "'");
    return to_int(line, name, 0, 255);
}

int mod_source(const Line& line, const std::string& name) {
    const auto source = score_word_value(score_mod_sources(), name);
    return source ? *source : to_int(line, name, 0, kModSources - 1);
}

// "u<slot>.p<k>" names a unit parameter, the other names the voice's own bytes.
int mod_destination(const Line& line, const std::string& name) {
    const auto field = score_word_value(score_mod_destinations(), name);
    return field ? *field : to_int(line, name, 0, kInstrumentBytes - 1);
}

// The bytes a line word of the instrument sets ("env0": the five of envelope 0), or none.
std::span<const InstrumentField> line_fields(const std::string& word) {
    const std::span<const InstrumentField> fields = instrument_fields();
    const auto first = std::ranges::find_if(fields, [&](const InstrumentField& f) { return word == f.word; });
    const auto last = std::find_if(first, fields.end(), [&](const InstrumentField& f) { return word != f.word; });
    return {first, last};
}

// Bytes start at zero, so anything the block leaves unset is 0. Later lines may overwrite bytes
// set by earlier ones, and the last write wins.
void Reader::read_instrument(const Line& head) {
    const int track = to_int(head, arg(head, 1), 0, kTracks - 1);
    if (score.defined[track]) fault(head, "instrument " + std::to_string(track) + " twice");
    InstrumentDef bytes{};
    int mods = 0;
    // Requires exactly `count` values after word `first`, each 0..255.
    auto put = [&](const Line& line, int at, size_t first, size_t count) {
        if (line.words.size() != first + count)
            fault(line, "'" + line.words[0] + "' needs " + std::to_string(count) + " values");
        for (size_t i = 0; i < count; ++i)
            bytes[at + i] = static_cast<uint8_t>(to_int(line, line.words[first + i], 0, 255));
    };
    ScoreBlock where;
    for (const Line* l : block(head, &where)) {
        const Line& line = *l;
        const std::string& w = line.words[0];
        if (w == "unit") {
            const int slot = to_int(line, arg(line, 1), 0, 7);
            bytes[8 * slot] = static_cast<uint8_t>(unit_type(line, arg(line, 2)));
            // A unit slot spans 8 bytes: the type at the slot's start and five values from offset
            // 3. Offsets 1 and 2 are left to field lines.
            put(line, 8 * slot + 3, 3, 5);  // mode p0 p1 p2 p3
        } else if (w == "mod") {
            if (mods == 16) fault(line, "more than 16 modulation slots");
            if (line.words.size() != 4) fault(line, "mod <source> <destination> <amount>");
            // Modulation slot k takes bytes 88 + 3k to 90 + 3k; for example the third mod line
            // writes 94, 95 and 96. Sixteen slots end at byte 135.
            bytes[88 + 3 * mods] = static_cast<uint8_t>(mod_source(line, line.words[1]));
            bytes[89 + 3 * mods] = static_cast<uint8_t>(mod_destination(line, line.words[2]));
            bytes[90 + 3 * mods] = static_cast<uint8_t>(to_int(line, line.words[3], 0, 255));
            ++mods;
        } else if (const auto fields = line_fields(w); !fields.empty() && w != "unit") {
            put(line, fields.front().byte, 1, fields.size());
        } else fault(line, "unknown instrument field '" + w + "'");
    }
    // The track is marked defined only after its whole block is read.
    score.instruments[track] = bytes;
    score.defined[track] = true;
    layout.instrument_blocks[track] = where;
}

// ---- patterns ----------------------------------------------------------------------
//
//   base <note>                  pitch of degree 0 (a tone of the scale)
//   gate <ticks>|legato          duration of the following notes (legato: one tick short
//                                of the gap to the next token)
//   at <tick>                    moves the write position (a new layer starts at 0)
//   seq <step> <token>...        one token per step: a note, a chord "a+b+c", '.' rest,
//                                '-' holds the previous note. A note is a name ("F#4") or a
//                                degree ("0", "-3", "4#"); ":<ticks>" sets its duration.
//   grid <note> <ticks> <cells>  drum grid, one cell per 3 ticks: 'x' plays, '.' rests
//   note <tick> <note> <ticks>   one note at any tick of the pattern (the write position
//                                stays)

struct PatternWriter {
    // Holds a write position, the current gate and the notes the last token wrote, so '-' can
    // lengthen them.
    explicit PatternWriter(ScorePattern& p) : pattern(p) {}

    ScorePattern& pattern;
    const Line* line = nullptr;
    int cursor = 0;
    int gate = 0;
    std::vector<size_t> open;  // notes still growing through '-'

    void close() { open.clear(); }

    // Example: with gate legato, "seq 6 0 - - ." gives a note of span 6 that the two '-' grow to
    // 18; its length is then 17.
    void advance(int step) {
        for (size_t i : open) pattern.notes[i].span += step;
        cursor += step;
    }

    // A note name wins. Otherwise a trailing '#' or 'b' sets alter: "4#" is degree 4 raised a
    // semitone. A lone "B" fails both readings and reports not a number.
    PatternNote parse_note(const std::string& text) const {
        PatternNote n;
        if (const auto pitch = note_name(text)) {
            n.value = *pitch;
            return n;
        }
        std::string digits = text;
        if (!digits.empty() && (digits.back() == '#' || digits.back() == 'b')) {
            n.alter = digits.back() == '#' ? 1 : -1;
            digits.pop_back();
        }
        n.is_degree = true;
        n.value = to_int(*line, digits, -64, 64);
        return n;
    }

    // Any token other than '-' ends the hold of the notes before it, so '-' after '.' faults. A
    // chord "0+2+4:12" writes three notes at one tick, each 12 ticks long and each held by a
    // following '-'.
    void token(const std::string& text, int step) {
        if (text == "-") {
            if (open.empty()) fault(*line, "'-' with no note to hold");
            advance(step);
            return;
        }
        close();
        if (text != ".") {
            std::string body = text;
            int duration = gate;
            if (const auto colon = body.find(':'); colon != std::string::npos) {
                duration = to_int(*line, body.substr(colon + 1), 1, 65535);
                body.resize(colon);
            }
            std::stringstream parts(body);
            for (std::string part; std::getline(parts, part, '+');) {
                PatternNote n = parse_note(part);
                n.tick = cursor;
                n.duration = duration;
                open.push_back(pattern.notes.size());
                pattern.notes.push_back(n);
            }
        }
        advance(step);
    }
};

void Reader::read_pattern(const Line& head) {
    const std::string& name = arg(head, 1);
    if (patterns.count(name)) fault(head, "pattern '" + name + "' twice");
    ScorePattern pattern;
    pattern.name = name;
    pattern.ticks = kTicksPerBar * to_int(head, arg(head, 2), 1, 256);
    // Degree 0 defaults to the root in octave 4. Both modes have steps[0] = 0, so that pitch
    // always has a degree.
    pattern.base_degree = *scale.degree_of(scale.root + 48);
    pattern.scale = scale;
    PatternWriter writer(pattern);
    for (const Line* l : block(head, &pattern.block)) {
        const Line& line = *l;
        writer.line = &line;
        const std::string& w = line.words[0];
        if (w == "base") {
            const auto pitch = note_name(arg(line, 1));
            const auto degree = pitch ? scale.degree_of(*pitch) : std::nullopt;
            if (!degree) fault(line, "base must be a tone of the scale");
            pattern.base_degree = *degree;
        } else if (w == "gate") {
            writer.gate = arg(line, 1) == "legato" ? 0 : to_int(line, line.words[1], 1, 65535);
        } else if (w == "at") {
            // Moving the write position ends any hold, so a '-' right after "at" faults.
            writer.close();
            writer.cursor = to_int(line, arg(line, 1), 0, pattern.ticks - 1);
        } else if (w == "seq") {
            const int step = to_int(line, arg(line, 1), 3, 768);
            // Example: a step of 6 is accepted and a step of 4 faults. The range already limits
            // steps to 3..768.
            if (step % 3) fault(line, "steps are multiples of 3 ticks");
            for (size_t i = 2; i < line.words.size(); ++i) writer.token(line.words[i], step);
        } else if (w == "note") {
            if (line.words.size() != 4) fault(line, "note <tick> <note> <ticks>");
            // A "note" line ends any hold and writes at its own tick without moving the write
            // position.
            writer.close();
            PatternNote n = writer.parse_note(line.words[2]);
            n.tick = to_int(line, line.words[1], 0, pattern.ticks - 1);
            n.duration = to_int(line, line.words[3], 1, 65535);
            pattern.notes.push_back(n);
        } else if (w == "grid") {
            const auto pitch = note_name(arg(line, 1));
            if (!pitch) fault(line, "grid needs a note name");
            const int duration = to_int(line, arg(line, 2), 1, 65535);
            // Each cell takes 3 ticks. '|' is skipped and takes no time, so "x.|.x" writes notes
            // at ticks 0 and 9 from the write position.
            for (size_t i = 3; i < line.words.size(); ++i)
                for (char c : line.words[i]) {
                    if (c == '|') continue;
                    if (c != 'x' && c != '.') fault(line, "grid cells are 'x' or '.'");
                    writer.close();
                    if (c == 'x')
                        pattern.notes.push_back({writer.cursor, 3, duration, false, *pitch, 0});
                    writer.advance(3);
                }
        } else fault(line, "unknown pattern line '" + w + "'");
        // Checked after the whole line. Ending exactly at the pattern's length is allowed.
        if (writer.cursor > pattern.ticks) fault(line, "runs past the end of the pattern");
    }
    // The name becomes usable by tracks only once its block is read.
    patterns[name] = static_cast<int>(layout.patterns.size());
    layout.patterns.push_back(std::move(pattern));
}

// ---- arrangement -------------------------------------------------------------------

void Reader::read_track(const Line& head) {
    // A track number may have several blocks; each is added to track_blocks. Options may come in
    // any order, and a repeated option overrides the earlier one.
    const int track = to_int(head, arg(head, 1), 0, kTracks - 1);
    ScoreBlock where;
    for (const Line* l : block(head, &where)) {
        const Line& line = *l;
        ScorePlacement placement;
        placement.bar = to_int(line, line.words[0], 0, kScoreLastBar);
        const auto found = patterns.find(arg(line, 1));
        if (found == patterns.end()) fault(line, "no pattern '" + line.words[1] + "'");
        placement.pattern = found->second;
        // Each placement gets its own origin, so problems found later name this line.
        const uint32_t origin = static_cast<uint32_t>(score.origins.size());
        score.origins.push_back(line.where);
        for (size_t i = 2; i < line.words.size(); ++i) {
            const std::string& w = line.words[i];
            // "x3" plays three times; "+2" and "-1" are read by to_int with their sign.
            if (w[0] == 'x') placement.times = to_int(line, w.substr(1), 1, 4096);
            else if (w[0] == '+' || w[0] == '-') placement.shift = to_int(line, w, -64, 64);
            else if (w.rfind("prog=", 0) == 0) {
                const auto p = progs.find(w.substr(5));
                if (p == progs.end()) fault(line, "no prog '" + w.substr(5) + "'");
                placement.prog = p->first;
                placement.prog_shifts = p->second;
            } else fault(line, "unknown placement option '" + w + "'");
        }
        const ScorePattern& pattern = layout.patterns[placement.pattern];
        // The count is checked before expanding, so a score over the limit faults without placing
        // the notes.
        notes += static_cast<size_t>(placement.times) * pattern.notes.size();
        if (notes > kScoreNoteLimit)
            fault(line, "the score places more than " + std::to_string(kScoreNoteLimit) + " notes");
        score_place(pattern, placement, origin, score.tracks[track]);
        layout.placements[track].push_back(std::move(placement));
    }
    layout.track_blocks[track].push_back(where);
}

}  // namespace

bool score_read(std::span<const ScoreSource> sources, Score& score, std::string& error, ScoreLayout* layout) {
    // The score is cleared first; on a mistake it is left partly filled. The layout is handed out
    // only on success.
    score = Score{};
    Reader reader(score);
    read_lines(sources, reader.lines);
    try {
        reader.read_all();
    } catch (const Fault& f) {
        error = f.message;
        return false;
    }
    if (layout) *layout = std::move(reader.layout);
    return true;
}
