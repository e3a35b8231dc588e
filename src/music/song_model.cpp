/*
 * Turns score text into an editable model, applies the editor's changes to its patterns,
 * placements and instruments, and writes the text back. Reading keeps every original line and the
 * layout's block spans, and each edit sets flags: pattern_changed, track_changed,
 * instrument_changed or notes_changed. Writing builds a Rewrite plan (instruments, patterns,
 * tracks, then the expect line) and walks the original lines once, putting new blocks in before
 * the first track block and new tracks at the end. Pattern indices below patterns_read have a
 * block in the text; later ones exist only in the model.
 */
#include "music/song_model.h"

#include "music/instrument_fields.h"
#include "music/score_words.h"

#include <algorithm>
#include <sstream>

namespace {

constexpr int kDegreeLimit = 64;  // the reader's range of a degree number
constexpr int kMaxPitch = 255;
constexpr int kMaxLength = 0xFFFF;
constexpr int kMaxTimes = 4096;  // the reader's range of "x<times>"

// Each piece keeps its '\n', and a last line without one is kept as it is, so joining the pieces
// gives the text back exactly. For example "a\nb" gives "a\n" and "b", and empty text gives no
// lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(text.substr(at, next - at));
        at = next;
    }
    return lines;
}

// Splits on any whitespace, so the words never contain spaces and are never empty.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// ---- writing -----------------------------------------------------------------------

std::string pitch_text(int pitch) { return pitch < 0 ? "Cb0" : score_note_name(pitch); }

// A degree note is its number with "#" for a positive alter or "b" for a negative one. For example
// value 3 with alter 1 gives "3#".
std::string note_text(const PatternNote& n) {
    if (!n.is_degree) return pitch_text(n.value);
    return std::to_string(n.value) + (n.alter > 0 ? "#" : n.alter < 0 ? "b" : "");
}

// The bar count comes from integer division of the pattern's ticks. The notes are sorted through
// pointers because the model is const. The stable sort keeps notes on the same tick in their
// stored order.
std::string pattern_text(const ScorePattern& p) {
    std::string text = "pattern " + p.name + " " + std::to_string(p.ticks / kTicksPerBar) + "\n";
    std::vector<const PatternNote*> notes;
    for (const PatternNote& n : p.notes) notes.push_back(&n);
    std::stable_sort(notes.begin(), notes.end(), [](auto* a, auto* b) { return a->tick < b->tick; });
    const bool degrees = std::any_of(notes.begin(), notes.end(), [](auto* n) { return n->is_degree; });
    // The "base" line is written only when some note is a degree. It names the pitch of
    // base_degree in the pattern's scale.
    if (degrees) text += "  base " + pitch_text(p.scale.pitch_of(p.base_degree)) + "\n";
    for (const PatternNote* n : notes)
        text += "  note " + std::to_string(n->tick) + " " + note_text(*n) + " " + std::to_string(n->length()) + "\n";
    return text + "end\n";
}

// Each byte is preceded by a space. For example bytes 3, 0, 7 give " 3 0 7".
std::string byte_list(const InstrumentDef& def, int first, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += " " + std::to_string(def[first + i]);
    return text;
}

// A count of 0 gives false.
bool any_set(const InstrumentDef& def, int first, int count) {
    return std::any_of(def.begin() + first, def.begin() + first + count, [](uint8_t b) { return b != 0; });
}

std::string unit_lines(const InstrumentDef& def) {
    namespace L = synth_layout;
    std::string text;
    for (int s = 0; s < kUnitsPerInstrument; ++s) {
        const int at = s * L::kUnitBytes;
        // A unit is left out only when its type byte and the five bytes from kUnitMode are all
        // zero.
        if (!def[at + L::kUnitType] && !any_set(def, at + L::kUnitMode, 5)) continue;
        // The type is written by name when the word table has one for the byte, else as its
        // number.
        const char* type = score_word_name(score_unit_types(), def[at + L::kUnitType]);
        text += "  unit " + std::to_string(s) + " " + (type ? type : std::to_string(def[at + L::kUnitType])) +
                byte_list(def, at + L::kUnitMode, 5) + "\n";
    }
    return text;
}

// The modulation slots up to the last one in use: a score fills them in order.
std::string mod_lines(const InstrumentDef& def) {
    namespace L = synth_layout;
    // Trims unused slots from the top only. If slots 0 and 2 are in use, slots 0, 1 and 2 are
    // written, slot 1 as zeros, so each slot keeps its position.
    int slots = kModSlotCount;
    while (slots > 0 && !any_set(def, L::kModSlots + 3 * (slots - 1), 3)) --slots;
    std::string text;
    for (int m = 0; m < slots; ++m) {
        const int at = L::kModSlots + 3 * m;
        const char* source = score_word_name(score_mod_sources(), def[at]);
        text += "  mod " + (source ? std::string(source) : std::to_string(def[at])) + " " +
                score_destination_text(def[at + 1]) + " " + std::to_string(def[at + 2]) + "\n";
    }
    return text;
}

// One line per word of the instrument's fields, in byte order, leaving out the lines whose
// bytes are all 0 (what a missing line gives).
std::string instrument_lines(const InstrumentDef& def) {
    // Fields are taken in runs of consecutive entries that share a word. byte_list then reads
    // count bytes starting at the first field's byte.
    const std::span<const InstrumentField> fields = instrument_fields();
    std::string text;
    for (size_t i = 0; i < fields.size();) {
        const std::string word = fields[i].word;
        size_t end = i;
        while (end < fields.size() && word == fields[end].word) ++end;
        const int first = fields[i].byte, count = static_cast<int>(end - i);
        // Units and modulation slots use their own writers, whatever bytes the run covers.
        if (word == "unit") text += unit_lines(def);
        else if (word == "mod") text += mod_lines(def);
        else if (any_set(def, first, count)) text += "  " + word + byte_list(def, first, count) + "\n";
        i = end;
    }
    return text;
}

std::string instrument_text(const SongModel& m, int track) {
    std::string name = "track" + std::to_string(track);
    if (const auto& block = m.layout.instrument_blocks[track]) {
        const std::vector<std::string> head = words_of(m.lines[block->first]);
        // The name is kept from the third word of the block's head line, unless that word starts a
        // '#' comment. Otherwise it stays "track<N>".
        if (head.size() > 2 && head[2][0] != '#') name = head[2];
    }
    return "instrument " + std::to_string(track) + " " + name + "\n" + instrument_lines(m.score.instruments[track]) +
           "end\n";
}

std::string placement_text(const SongModel& m, const ScorePlacement& p) {
    std::string text = "  " + std::to_string(p.bar) + " " + m.layout.patterns[p.pattern].name;
    // "x" appears only when times differs from 1. A positive shift gets an explicit "+", while
    // std::to_string already gives a negative one its "-".
    if (p.times != 1) text += " x" + std::to_string(p.times);
    if (p.shift) text += (p.shift > 0 ? " +" : " ") + std::to_string(p.shift);
    if (!p.prog.empty()) text += " prog=" + p.prog;
    return text + "\n";
}

std::string track_text(const SongModel& m, int track) {
    const auto& placements = m.layout.placements[track];
    // An empty result lets plan_tracks drop every block of a track with no placements, and add
    // nothing for a new one.
    if (placements.empty()) return "";
    std::string text = "track " + std::to_string(track) + "\n";
    for (const ScorePlacement& p : placements) text += placement_text(m, p);
    return text + "end\n";
}

std::string expect_text(const SongModel& m) {
    std::string text = "expect";
    // The counts cover every repeat of every placement, as song_model_track_notes lists them.
    for (int t = 0; t < kTracks; ++t) text += " " + std::to_string(song_model_track_notes(m, t).size());
    return text + "\n";
}

// The writer's plan: blocks of the text replaced (an empty text removes one), and what is
// inserted before the first track block and appended at the end.
struct Rewrite {
    // replacement is indexed by line and holds text only at each replaced block's first line.
    // dropped marks every line of such a block, so the writer prints that text, often empty, in
    // place of the lines.
    std::vector<std::string> replacement;
    std::vector<bool> dropped;
    std::string before_tracks, at_end;

    explicit Rewrite(size_t lines) : replacement(lines), dropped(lines, false) {}

    void replace(const ScoreBlock& block, std::string text) {
        // Replacing the same block again keeps the later text.
        for (int i = block.first; i <= block.last; ++i) dropped[i] = true;
        replacement[block.first] = std::move(text);
    }
};

void plan_instruments(const SongModel& m, Rewrite& plan) {
    for (int t = 0; t < kTracks; ++t) {
        // Only instruments that were both changed and defined are written. A new one is followed
        // by a blank line.
        if (!m.instrument_changed[t] || !m.score.defined[t]) continue;
        if (const auto& block = m.layout.instrument_blocks[t]) plan.replace(*block, instrument_text(m, t));
        else plan.before_tracks += instrument_text(m, t) + "\n";
    }
}

void plan_patterns(const SongModel& m, Rewrite& plan) {
    for (size_t p = 0; p < m.layout.patterns.size(); ++p) {
        // Patterns past patterns_read have no block, so they are inserted. Changed old ones are
        // rewritten where their block stood.
        if (p >= m.patterns_read) plan.before_tracks += pattern_text(m.layout.patterns[p]) + "\n";
        else if (m.pattern_changed[p]) plan.replace(m.layout.patterns[p].block, pattern_text(m.layout.patterns[p]));
    }
}

void plan_tracks(const SongModel& m, Rewrite& plan) {
    for (int t = 0; t < kTracks; ++t) {
        if (!m.track_changed[t]) continue;
        const auto& blocks = m.layout.track_blocks[t];
        if (blocks.empty()) {
            if (const std::string text = track_text(m, t); !text.empty()) plan.at_end += "\n" + text;
            continue;
        }
        // A track spread over several blocks ends up as one block where its last block stood. The
        // earlier blocks are emptied.
        for (size_t b = 0; b + 1 < blocks.size(); ++b) plan.replace(blocks[b], "");
        plan.replace(blocks.back(), track_text(m, t));
    }
}

// The first line of the first track block, or the end of the text.
size_t first_track_line(const SongModel& m) {
    // With no track blocks this is lines.size(), so inserted blocks go at the end of the text.
    size_t first = m.lines.size();
    for (const auto& blocks : m.layout.track_blocks)
        for (const ScoreBlock& b : blocks) first = std::min(first, static_cast<size_t>(b.first));
    return first;
}

// ---- editing -----------------------------------------------------------------------

void pattern_edited(SongModel& m, int pattern) {
    // pattern_changed only has entries for the patterns that were read. New patterns are written
    // anyway by plan_patterns.
    if (static_cast<size_t>(pattern) < m.patterns_read) m.pattern_changed[pattern] = true;
    m.notes_changed = true;
}

void give_instrument(SongModel& m, int track) {
    if (m.score.defined[track]) return;
    // Reads a one-instrument score built from the default text into a throwaway Score and copies
    // its instrument 0. Read errors are ignored.
    const ScoreSource source{"default", std::string("instrument 0 default\n") + score_default_instrument() + "end\n"};
    Score plain;
    std::string ignored;
    score_read({&source, 1}, plain, ignored);
    m.score.instruments[track] = plain.instruments[0];
    m.score.defined[track] = true;
    // Flagged so the default instrument is written out even though the user never edited it.
    m.instrument_changed[track] = true;
}

bool uses_degrees(const ScorePattern& p) {
    return std::any_of(p.notes.begin(), p.notes.end(), [](const PatternNote& n) { return n.is_degree; });
}

// The pattern's way of writing a pitch heard under a shift: a scale degree (with a sharp
// for a tone outside the scale) when asked and within the reader's range, else the pitch.
void set_pitch(const ScorePattern& p, PatternNote& note, bool as_degree, int pitch, int shift) {
    if (as_degree) {
        const auto in_scale = p.scale.degree_of(pitch);
        const int alter = in_scale ? 0 : 1;
        // Subtracts the base and the placement's shift so that playing the note under the same
        // shift gives the pitch back. For example, with base 0, shift 2 and pitch on degree 5, the
        // stored value is 3. An off-scale pitch takes the degree below it and is written with a
        // sharp.
        const int degree = (in_scale ? *in_scale : *p.scale.degree_of(pitch - 1)) - p.base_degree - shift;
        if (std::abs(degree) <= kDegreeLimit) {
            note.is_degree = true;
            note.value = degree;
            note.alter = alter;
            return;
        }
    }
    // Reached when as_degree is false, or when the degree falls outside ±64; the note then keeps
    // the absolute pitch.
    note.is_degree = false;
    note.value = pitch;
    note.alter = 0;
}

// What the editor holds on to may be from before an undo: indices are checked.
bool valid_ref(const SongModel& m, NoteRef ref) {
    return ref.pattern >= 0 && size_t(ref.pattern) < m.layout.patterns.size() && ref.note >= 0 &&
           size_t(ref.note) < m.layout.patterns[ref.pattern].notes.size();
}

bool valid_placement(const SongModel& m, int track, int placement) {
    return track >= 0 && track < kTracks && placement >= 0 &&
           size_t(placement) < m.layout.placements[track].size();
}

// Also checks that the placement still plays the note's pattern and that the repeat is within its
// times, since either may have changed since the TrackNote was made.
bool valid_note(const SongModel& m, int track, const TrackNote& n) {
    return valid_placement(m, track, n.placement) && valid_ref(m, n.ref) &&
           m.layout.placements[track][n.placement].pattern == n.ref.pattern && n.repeat >= 0 &&
           n.repeat < m.layout.placements[track][n.placement].times;
}

std::string new_pattern_name(const SongModel& m, int track) {
    // Returns the first unused name in the sequence t<track>_1, t<track>_2 and so on.
    for (int n = 1;; ++n) {
        const std::string name = "t" + std::to_string(track) + "_" + std::to_string(n);
        if (std::none_of(m.layout.patterns.begin(), m.layout.patterns.end(),
                         [&](const ScorePattern& p) { return p.name == name; }))
            return name;
    }
}

}  // namespace

bool song_model_read(const std::string& name, const std::string& text, SongModel& model, std::string& error) {
    // Builds into a local model, so `model` is left as it was when the reader refuses the text.
    SongModel read;
    read.name = name;
    const ScoreSource source{name, text};
    if (!score_read({&source, 1}, read.score, error, &read.layout)) return false;
    read.lines = split_lines(text);
    // Every note carries its length, so that an edit never depends on its neighbours.
    for (ScorePattern& p : read.layout.patterns)
        for (PatternNote& n : p.notes) n.duration = n.length();
    // Marks the boundary between patterns that have blocks and ones added later.
    read.patterns_read = read.layout.patterns.size();
    read.pattern_changed.assign(read.patterns_read, false);
    model = std::move(read);
    return true;
}

std::string song_model_write(const SongModel& m) {
    // Instruments and patterns are planned before tracks. The expect line, when the text has one,
    // is replaced last.
    Rewrite plan(m.lines.size());
    plan_instruments(m, plan);
    plan_patterns(m, plan);
    plan_tracks(m, plan);
    if (m.notes_changed && m.layout.expect_line) plan.replace(*m.layout.expect_line, expect_text(m));
    const size_t insert_at = first_track_line(m);
    std::string text;
    // The loop runs one past the last line so that insertion at the very end also works.
    for (size_t i = 0; i <= m.lines.size(); ++i) {
        if (i == insert_at) {
            // Adds a line end when the text before the insertion point ends without one, such as a
            // final line with no '\n'.
            if (!text.empty() && text.back() != '\n') text += '\n';
            text += plan.before_tracks;
        }
        if (i == m.lines.size()) break;
        text += plan.dropped[i] ? plan.replacement[i] : m.lines[i];
    }
    if (!plan.at_end.empty() && !text.empty() && text.back() != '\n') text += '\n';
    return text + plan.at_end;
}

// Notes are listed placement by placement, then repeat by repeat, then in the pattern's stored
// order. They are not sorted by tick.
std::vector<TrackNote> song_model_track_notes(const SongModel& m, int track) {
    std::vector<TrackNote> notes;
    const auto& placements = m.layout.placements[track];
    for (size_t i = 0; i < placements.size(); ++i) {
        const ScorePlacement& pl = placements[i];
        const ScorePattern& p = m.layout.patterns[pl.pattern];
        for (int r = 0; r < pl.times; ++r) {
            const int start = song_model_repeat_start(m, track, static_cast<int>(i), r);
            // The shift can differ per repeat, and is derived from the repeat index and the
            // pattern's length in bars.
            const int shift = pl.shift_at(r, p.ticks / kTicksPerBar);
            for (size_t k = 0; k < p.notes.size(); ++k)
                notes.push_back({start + p.notes[k].tick, p.pitch_of(p.notes[k], shift), p.notes[k].length(),
                                 static_cast<int>(i), r, {pl.pattern, static_cast<int>(k)}});
        }
    }
    return notes;
}

int song_model_repeat_start(const SongModel& m, int track, int placement, int repeat) {
    const ScorePlacement& pl = m.layout.placements[track][placement];
    // For example, bar 4 and repeat 2 of a pattern of P ticks start at 4·kTicksPerBar + 2P.
    return pl.bar * kTicksPerBar + repeat * m.layout.patterns[pl.pattern].ticks;
}

int song_model_placement_at(const SongModel& m, int track, int tick) {
    const auto& placements = m.layout.placements[track];
    // Searches from the last placement back, so the latest written placement wins where spans
    // overlap. Each span is times × pattern ticks long.
    for (int i = static_cast<int>(placements.size()) - 1; i >= 0; --i) {
        const int start = placements[i].bar * kTicksPerBar;
        const int length = placements[i].times * m.layout.patterns[placements[i].pattern].ticks;
        if (tick >= start && tick < start + length) return i;
    }
    return -1;
}

NoteRef song_model_add_note(SongModel& m, int track, int tick, int pitch, int length) {
    // The tick must lie inside bars 0..kScoreLastBar.
    if (track < 0 || track >= kTracks || pitch < 0 || pitch > kMaxPitch || tick < 0 || tick >= (kScoreLastBar + 1) * kTicksPerBar) return {};
    int placement = song_model_placement_at(m, track, tick);
    // No placement covers the tick, so a new one-bar pattern is made and placed at the tick's bar.
    if (placement < 0) {
        ScorePattern fresh;
        fresh.name = new_pattern_name(m, track);
        fresh.ticks = kTicksPerBar;
        m.layout.patterns.push_back(std::move(fresh));
        placement = song_model_add_placement(m, track, static_cast<int>(m.layout.patterns.size()) - 1,
                                             tick / kTicksPerBar);
    }
    give_instrument(m, track);
    const ScorePlacement& pl = m.layout.placements[track][placement];
    ScorePattern& p = m.layout.patterns[pl.pattern];
    // Finds which repeat of the placement the tick falls in, so the note's tick can be made
    // relative to that repeat's start.
    const int repeat = (tick - pl.bar * kTicksPerBar) / p.ticks;
    PatternNote note;
    note.tick = tick - song_model_repeat_start(m, track, placement, repeat);
    note.duration = std::clamp(length, 1, kMaxLength);
    // The note is written as a degree only when the pattern already uses degrees.
    set_pitch(p, note, uses_degrees(p), pitch, pl.shift_at(repeat, p.ticks / kTicksPerBar));
    p.notes.push_back(note);
    pattern_edited(m, pl.pattern);
    return {pl.pattern, static_cast<int>(p.notes.size()) - 1};
}

bool song_model_set_note(SongModel& m, int track, const TrackNote& where, int tick, int pitch, int length) {
    if (!valid_note(m, track, where)) return false;
    ScorePattern& p = m.layout.patterns[where.ref.pattern];
    const ScorePlacement& pl = m.layout.placements[track][where.placement];
    const PatternNote before = p.notes[where.ref.note];
    PatternNote& note = p.notes[where.ref.note];
    const int start = song_model_repeat_start(m, track, where.placement, where.repeat);
    // The clamp keeps the note inside the same repeat, 0..ticks-1 of the pattern.
    note.tick = std::clamp(tick - start, 0, p.ticks - 1);
    note.duration = std::clamp(length, 1, kMaxLength);
    // A note that was a degree stays one when its new degree is in range.
    set_pitch(p, note, before.is_degree, std::clamp(pitch, 0, kMaxPitch),
              pl.shift_at(where.repeat, p.ticks / kTicksPerBar));
    // Compares every stored field, so an edit that lands on the same values reports no change and
    // flags nothing.
    if (note.tick == before.tick && note.duration == before.duration && note.value == before.value &&
        note.alter == before.alter && note.is_degree == before.is_degree)
        return false;
    pattern_edited(m, where.ref.pattern);
    return true;
}

void song_model_remove_note(SongModel& m, NoteRef ref) {
    if (!valid_ref(m, ref)) return;
    auto& notes = m.layout.patterns[ref.pattern].notes;
    // Erasing shifts the indices of the pattern's later notes down by one, so NoteRefs to them now
    // name the next note.
    notes.erase(notes.begin() + ref.note);
    pattern_edited(m, ref.pattern);
}

void song_model_move_placement(SongModel& m, int track, int placement, int bar) {
    if (!valid_placement(m, track, placement)) return;
    // The bar is clamped to 0..kScoreLastBar.
    m.layout.placements[track][placement].bar = std::clamp(bar, 0, kScoreLastBar);
    m.track_changed[track] = true;
    m.notes_changed = true;
}

void song_model_remove_placement(SongModel& m, int track, int placement) {
    if (!valid_placement(m, track, placement)) return;
    auto& placements = m.layout.placements[track];
    placements.erase(placements.begin() + placement);
    m.track_changed[track] = true;
    m.notes_changed = true;
}

void song_model_set_placement(SongModel& m, int track, int placement, int times, int shift) {
    if (!valid_placement(m, track, placement)) return;
    ScorePlacement& p = m.layout.placements[track][placement];
    // times is clamped to 1..4096 and shift to -64..64, the reader's ranges.
    p.times = std::clamp(times, 1, kMaxTimes);
    p.shift = std::clamp(shift, -kDegreeLimit, kDegreeLimit);
    m.track_changed[track] = true;
    m.notes_changed = true;
}

int song_model_add_placement(SongModel& m, int track, int pattern, int bar) {
    if (track < 0 || track >= kTracks || pattern < 0 || size_t(pattern) >= m.layout.patterns.size()) return -1;
    ScorePlacement placement;
    placement.pattern = pattern;
    // The bar is clamped like a moved placement's. The new placement is appended, so its index is
    // the last one.
    placement.bar = std::clamp(bar, 0, kScoreLastBar);
    m.layout.placements[track].push_back(placement);
    m.track_changed[track] = true;
    m.notes_changed = true;
    return static_cast<int>(m.layout.placements[track].size()) - 1;
}

void song_model_instrument_changed(SongModel& m, int track) {
    if (track < 0 || track >= kTracks) return;
    m.instrument_changed[track] = true;
    // Setting defined as well lets plan_instruments write an instrument for a track that had none.
    m.score.defined[track] = true;
}
