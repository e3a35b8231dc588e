/*
 * Builds the word tables a score uses for unit types, modulation sources and modulation
 * destinations from the instrument field table's choices, skipping any choice without a word, and
 * looks words up in either direction by linear scan. It also formats destinations and pitches for
 * writing a score back, and supplies the default instrument's lines.
 */
#include "music/score_words.h"

#include "music/instrument_fields.h"

#include <vector>

namespace {

// The words are the instrument field table's.
std::vector<ScoreWord> words_of(std::span<const FieldChoice> choices) {
    std::vector<ScoreWord> words;
    for (const FieldChoice& c : choices)
        if (c.word) words.push_back({c.word, c.value});
    return words;
}

}  // namespace

std::span<const ScoreWord> score_unit_types() {
    // A function-local static, so it is built on the first call and the returned span stays valid
    // for the rest of the program.
    static const std::vector<ScoreWord> words = words_of(unit_type_choices());
    return words;
}
std::span<const ScoreWord> score_mod_sources() {
    static const std::vector<ScoreWord> words = words_of(mod_source_choices());
    return words;
}
std::span<const ScoreWord> score_mod_destinations() {
    static const std::vector<ScoreWord> words = words_of(mod_destination_choices());
    return words;
}

std::optional<int> score_word_value(std::span<const ScoreWord> words, const std::string& name) {
    for (const ScoreWord& w : words)
        if (name == w.name) return w.value;
    return std::nullopt;
}

const char* score_word_name(std::span<const ScoreWord> words, int value) {
    for (const ScoreWord& w : words)
        if (w.value == value) return w.name;
    return nullptr;
}

std::string score_destination_text(int byte) {
    const char* name = score_word_name(score_mod_destinations(), byte);
    // A byte with no word is written as its decimal number, for example "200".
    return name ? name : std::to_string(byte);
}

std::string score_note_name(int pitch) {
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // Requires pitch of at least 0. For example, 57 % 12 is 9, which gives "A", and 57 / 12 is 4,
    // so the result is "A4".
    return names[pitch % 12] + std::to_string(pitch / 12);
}

const char* score_default_instrument() {
    return "  unit 0 osc    1 128 128   0 120\n"
           "  unit 1 osc    3 116 128   0 112\n"
           "  unit 2 filter 0 118 100 255   0\n"
           "  volume 128\n"
           "  pan 128\n"
           "  echo 30 30\n"
           "  env0 0 90 120 110 60\n"
           "  env1 0 70 0 100 100\n"
           "  mod env1 u2.p0 190\n"
           "  poly 8\n";
}
