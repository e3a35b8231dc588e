#include "music/score_words.h"

namespace {

constexpr ScoreWord kUnitTypes[] = {{"empty", 0}, {"osc", 1}, {"pm", 3}, {"noise", 5}, {"filter", 6}, {"clip", 7}};

constexpr ScoreWord kModSources[] = {{"env0", 1}, {"env1", 2},      {"lfo0", 4}, {"lfo1", 5}, {"pitch", 7},
                                     {"age", 8},  {"velocity", 14}, {"one", 15}, {"half", 16}};

constexpr ScoreWord kModDestinations[] = {{"volume", 64},    {"pan", 65},        {"short", 66},
                                          {"long", 67},      {"lfo0.rate", 80},  {"lfo0.phase", 81},
                                          {"lfo0.depth", 82}, {"lfo1.rate", 85}, {"lfo1.phase", 86},
                                          {"lfo1.depth", 87}};

// Unit slot s holds bytes 8s..8s+7: type, two of its own, mode, p0..p3.
constexpr int kUnitParamFirst = 4;

}  // namespace

std::span<const ScoreWord> score_unit_types() { return kUnitTypes; }
std::span<const ScoreWord> score_mod_sources() { return kModSources; }
std::span<const ScoreWord> score_mod_destinations() { return kModDestinations; }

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
    if (byte < 64 && byte % 8 >= kUnitParamFirst)
        return "u" + std::to_string(byte / 8) + ".p" + std::to_string(byte % 8 - kUnitParamFirst);
    const char* name = score_word_name(kModDestinations, byte);
    return name ? name : std::to_string(byte);
}

std::string score_note_name(int pitch) {
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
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
