// The words a score names an instrument's bytes with, for reading and for writing back.
#pragma once
#include <optional>
#include <span>
#include <string>

struct ScoreWord {
    const char* name;
    int value;
};

// Unit types ("osc" is 1), modulation sources ("env0" is 1) and the voice's own bytes a
// modulation can reach ("volume" is byte 64, "u3.p0" unit 3's p0): the instrument field
// table's words (instrument_fields.h).
std::span<const ScoreWord> score_unit_types();
std::span<const ScoreWord> score_mod_sources();
std::span<const ScoreWord> score_mod_destinations();

std::optional<int> score_word_value(std::span<const ScoreWord> words, const std::string& name);
// The word for a value, or nullptr when it has none.
const char* score_word_name(std::span<const ScoreWord> words, int value);

// A modulation destination as a score writes it: a word, "u<slot>.p<k>", or the byte.
std::string score_destination_text(int byte);
// A pitch as a note name: 57 is "A4"; sharps for the black keys. Pitches from 0.
std::string score_note_name(int pitch);
// The fields of the plain instrument a track gets when it is given notes without one (an
// imported MIDI channel, a note the editor adds): a saw and a square an octave apart through
// a low-pass that opens at each note, eight voices. Lines of an "instrument" block.
const char* score_default_instrument();
