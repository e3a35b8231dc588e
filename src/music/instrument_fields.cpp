/*
 * Builds, once, a table of every instrument byte an author can set, from per-section row
 * templates, and answers the label and choice lookups that depend on a unit's current type. Each
 * SectionRuns entry repeats its rows `count` times at `stride`, so a field's byte is first + index
 * × stride + row offset; build_fields expands them all and sorts the result by byte. Mode and
 * parameter fields carry no label of their own: field_label and field_choices read the unit's type
 * byte from the instrument being edited on every call, so a type change shows at once. The
 * modulation destination list is formatted at run time and kept in one static object.
 */
#include "music/instrument_fields.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using synth_layout::kUnitBytes;

// A choice's value is the byte stored; these have no score word, so the score writes them as
// numbers.
constexpr FieldChoice kTableModes[] = {
    {0, "Sine", nullptr}, {1, "Saw", nullptr}, {2, "Triangle", nullptr}, {3, "Square", nullptr}};
constexpr FieldChoice kFilterModes[] = {
    {0, "Low-pass", nullptr}, {1, "High-pass", nullptr}, {2, "Resonator", nullptr}};

// What a unit type's mode and p0..p3 are.
struct UnitType {
    FieldChoice choice;
    // Labels for p0..p3, indexed by InstrumentField::param.
    const char* params[4];
    // Empty when the type has no modes; field_choices then offers none.
    std::span<const FieldChoice> modes;
};

// Type bytes not listed here (2, 4, 8 and up) have no entry; entry 0 doubles as the fallback for
// parameter labels in field_label.
constexpr UnitType kUnitTypes[] = {
    {{0, "Empty", "empty"}, {"p0", "p1", "p2", "p3"}, {}},
    {{1, "Oscillator", "osc"}, {"Coarse", "Fine", "Unused", "Gain"}, kTableModes},
    {{3, "PM oscillator", "pm"}, {"Coarse", "Fine", "PM depth", "Gain"}, kTableModes},
    {{5, "Noise", "noise"}, {"Coarse", "Fine", "Resonance", "Gain"}, {}},
    {{6, "Filter", "filter"}, {"Cutoff", "Resonance", "Wet", "Unused"}, kFilterModes},
    {{7, "Clipper", "clip"}, {"Drive", "Limit", "Mix", "Gain"}, {}},
};

// The same six choices as kUnitTypes, gathered into one contiguous array so they can be handed out
// as a span.
constexpr FieldChoice kUnitTypeChoices[] = {kUnitTypes[0].choice, kUnitTypes[1].choice, kUnitTypes[2].choice,
                                            kUnitTypes[3].choice, kUnitTypes[4].choice, kUnitTypes[5].choice};

// Each value equals its position, 0..16; entries without a word are written as numbers, and two
// different values are both labelled Zero.
constexpr FieldChoice kSources[] = {
    {0, "None", nullptr},         {1, "Envelope 0", "env0"},  {2, "Envelope 1", "env1"},
    {3, "Zero", nullptr},         {4, "LFO 0", "lfo0"},       {5, "LFO 1", "lfo1"},
    {6, "Zero", nullptr},         {7, "Pitch", "pitch"},      {8, "Age", "age"},
    {9, "Controller 1", nullptr}, {10, "Controller 2", nullptr}, {11, "Controller 3", nullptr},
    {12, "Controller 4", nullptr}, {13, "Controller 5", nullptr}, {14, "Velocity", "velocity"},
    {15, "One", "one"},           {16, "Half", "half"}};

constexpr FieldChoice kLfoModes[] = {{0, "Both ways", nullptr}, {1, "Upward", nullptr}, {2, "Downward", nullptr}};

// The voice's own bytes that modulation reaches; the units' p0..p3 are added in front.
constexpr FieldChoice kVoiceDestinations[] = {
    {64, "Volume", "volume"},        {65, "Pan", "pan"},
    {66, "Short echo", "short"},     {67, "Long echo", "long"},
    {80, "LFO 0 rate", "lfo0.rate"}, {81, "LFO 0 phase", "lfo0.phase"}, {82, "LFO 0 depth", "lfo0.depth"},
    {85, "LFO 1 rate", "lfo1.rate"}, {86, "LFO 1 phase", "lfo1.phase"}, {87, "LFO 1 depth", "lfo1.depth"}};

// "None", the 32 unit parameters ("Unit 3 p1", word "u3.p1"), then the voice's bytes.
struct Destinations {
    // The choices below point into these arrays, so the object must stay where it was built; only
    // the static instance in destinations() is used.
    char labels[kUnitsPerInstrument * 4][12];
    char words[kUnitsPerInstrument * 4][6];
    std::vector<FieldChoice> choices;

    // Order: None, then the unit parameters unit by unit with p0..p3 within each, then the voice
    // bytes; a unit parameter's value is the byte it modulates, u × kUnitBytes + kUnitP0 + p.
    Destinations() {
        choices.push_back({0, "None", nullptr});
        for (int u = 0; u < kUnitsPerInstrument; ++u)
            for (int p = 0; p < 4; ++p) {
                const int i = 4 * u + p;
                std::snprintf(labels[i], sizeof labels[i], "Unit %d p%d", u, p);
                std::snprintf(words[i], sizeof words[i], "u%d.p%d", u, p);
                choices.push_back({static_cast<uint8_t>(u * kUnitBytes + synth_layout::kUnitP0 + p), labels[i], words[i]});
            }
        choices.insert(choices.end(), std::begin(kVoiceDestinations), std::end(kVoiceDestinations));
    }
};

// Built on first use and kept for the program's life, so the label and word pointers handed out
// stay valid.
const Destinations& destinations() {
    static const Destinations d;
    return d;
}

// A run of fields that repeats per unit, envelope, LFO or slot: label, offset from the
// run's first byte, role, range and choices.
struct FieldRow {
    const char* label;
    uint8_t offset;
    FieldRole role;
    // Which of p0..p3; read only for kUnitParam rows.
    uint8_t param;
    uint8_t min, max;
    std::span<const FieldChoice> choices;
};

// Mode and parameter rows have no label: field_label supplies it from the unit's type.
constexpr FieldRow kUnitRows[] = {
    {"Type", synth_layout::kUnitType, FieldRole::kUnitType, 0, 0, 255, kUnitTypeChoices},
    {nullptr, synth_layout::kUnitMode, FieldRole::kUnitMode, 0, 0, 255, {}},
    {nullptr, synth_layout::kUnitP0 + 0, FieldRole::kUnitParam, 0, 0, 255, {}},
    {nullptr, synth_layout::kUnitP0 + 1, FieldRole::kUnitParam, 1, 0, 255, {}},
    {nullptr, synth_layout::kUnitP0 + 2, FieldRole::kUnitParam, 2, 0, 255, {}},
    {nullptr, synth_layout::kUnitP0 + 3, FieldRole::kUnitParam, 3, 0, 255, {}},
};
constexpr FieldRow kVoiceRows[] = {
    {"Volume", 0, FieldRole::kValue, 0, 0, 255, {}},
    {"Pan", 1, FieldRole::kValue, 0, 0, 255, {}},
    {"Short echo", 2, FieldRole::kValue, 0, 0, 255, {}},
    {"Long echo", 3, FieldRole::kValue, 0, 0, 255, {}},
};
// One word per kVoiceRows row, by position; both echo bytes are set by the score's echo line.
constexpr const char* kVoiceWords[] = {"volume", "pan", "echo", "echo"};
constexpr FieldRow kEnvelopeRows[] = {
    {"Attack", 0, FieldRole::kValue, 0, 0, 255, {}},
    {"Decay", 1, FieldRole::kValue, 0, 0, 255, {}},
    {"Sustain", 2, FieldRole::kValue, 0, 0, 255, {}},
    {"Sustain half-life", 3, FieldRole::kValue, 0, 0, 255, {}},
    {"Release half-life", 4, FieldRole::kValue, 0, 0, 255, {}},
};
constexpr FieldRow kLfoRows[] = {
    {"Polarity", 0, FieldRole::kChoice, 0, 0, 255, kLfoModes},
    {"Rate", 1, FieldRole::kValue, 0, 0, 255, {}},
    {"Phase", 2, FieldRole::kValue, 0, 0, 255, {}},
    {"Depth", 3, FieldRole::kValue, 0, 0, 255, {}},
};
// Destination gets its choices in build_fields, as destinations() holds a vector built at run time
// and cannot be constexpr.
constexpr FieldRow kModRows[] = {
    {"Source", 0, FieldRole::kChoice, 0, 0, kModSources - 1, kSources},
    {"Destination", 1, FieldRole::kChoice, 0, 0, kInstrumentBytes - 1, {}},  // choices: destinations()
    {"Amount", 2, FieldRole::kValue, 0, 0, 255, {}},
};
// At least one voice, at most kMaxVoicesPerTrack.
constexpr FieldRow kPolyphonyRows[] = {{"Voices", 0, FieldRole::kValue, 0, 1, kMaxVoicesPerTrack, {}}};

// A section's runs: where the first starts, how far apart they are, how many.
struct SectionRuns {
    FieldSection section;
    std::span<const FieldRow> rows;
    // Sections that occur once use stride 0 and count 1.
    int first, stride, count;
    const char* word;  // null: per row (kVoiceWords)
};

// Example: Amount in mod slot 2 sits at kModSlots + 2 × 3 + 2.
constexpr SectionRuns kSections[] = {
    {FieldSection::kUnit, kUnitRows, 0, kUnitBytes, kUnitsPerInstrument, "unit"},
    {FieldSection::kVoice, kVoiceRows, synth_layout::kVolume, 0, 1, nullptr},
    {FieldSection::kEnvelope, kEnvelopeRows, synth_layout::kEnvelope0,
     synth_layout::kEnvelope1 - synth_layout::kEnvelope0, 2, nullptr},
    {FieldSection::kLfo, kLfoRows, synth_layout::kLfo0, synth_layout::kLfo1 - synth_layout::kLfo0, 2, nullptr},
    {FieldSection::kMod, kModRows, synth_layout::kModSlots, 3, kModSlotCount, "mod"},
    {FieldSection::kPolyphony, kPolyphonyRows, synth_layout::kPolyphony, 0, 1, "poly"},
};

// The word of a field whose section names its lines by number ("env0", "lfo1").
const char* numbered_word(FieldSection section, int index) {
    // Reached only for envelopes and LFOs, each with index 0 or 1; any section other than
    // kEnvelope gets an LFO word.
    static constexpr const char* kEnvelopeWords[] = {"env0", "env1"};
    static constexpr const char* kLfoWords[] = {"lfo0", "lfo1"};
    return section == FieldSection::kEnvelope ? kEnvelopeWords[index] : kLfoWords[index];
}

std::vector<InstrumentField> build_fields() {
    std::vector<InstrumentField> fields;
    for (const SectionRuns& s : kSections)
        for (int i = 0; i < s.count; ++i)
            for (size_t r = 0; r < s.rows.size(); ++r) {
                const FieldRow& row = s.rows[r];
                const char* word = s.word;
                // The voice section occurs once, so its words go by row rather than by run.
                if (s.section == FieldSection::kVoice) word = kVoiceWords[r];
                else if (!word) word = numbered_word(s.section, i);
                // Only the second mod row takes the run-time destination list; every other row
                // keeps its constexpr choices.
                const bool destination = s.section == FieldSection::kMod && row.offset == 1;
                fields.push_back({static_cast<uint8_t>(s.first + i * s.stride + row.offset), s.section,
                                  static_cast<uint8_t>(i), row.role, row.param, row.label, row.min, row.max,
                                  destination ? std::span<const FieldChoice>(destinations().choices) : row.choices,
                                  word});
            }
    // kSections is not in byte order; sorting gives the byte order that instrument_fields
    // promises.
    std::ranges::sort(fields, {}, &InstrumentField::byte);
    return fields;
}

// Meaningful only for unit fields, where index is the unit number; reads the type byte from def
// each time and returns null for a type not in kUnitTypes.
const UnitType* unit_type_of(const InstrumentField& field, const InstrumentDef& def) {
    const uint8_t type = def[field.index * kUnitBytes + synth_layout::kUnitType];
    const auto it = std::ranges::find(kUnitTypes, type, [](const UnitType& u) { return u.choice.value; });
    return it == std::end(kUnitTypes) ? nullptr : &*it;
}

}  // namespace

// Built on the first call; the span stays valid for the program's life.
std::span<const InstrumentField> instrument_fields() {
    static const std::vector<InstrumentField> fields = build_fields();
    return fields;
}

// Example: a kUnitParam field with param 0, on a unit whose type byte is 6, gives "Cutoff"; with
// an unlisted type it gives "p0".
const char* field_label(const InstrumentField& field, const InstrumentDef& def) {
    if (field.role == FieldRole::kUnitMode) return "Mode";
    if (field.role != FieldRole::kUnitParam) return field.label;
    const UnitType* type = unit_type_of(field, def);
    return (type ? type : &kUnitTypes[0])->params[field.param];
}

// Noise, Clipper, Empty and unlisted types have no modes, so their mode field offers an empty
// list.
std::span<const FieldChoice> field_choices(const InstrumentField& field, const InstrumentDef& def) {
    if (field.role == FieldRole::kUnitType) return kUnitTypeChoices;
    if (field.role == FieldRole::kUnitMode) {
        const UnitType* type = unit_type_of(field, def);
        return type ? type->modes : std::span<const FieldChoice>{};
    }
    return field.choices;
}

std::string field_section_label(FieldSection section, int index) {
    switch (section) {
    case FieldSection::kUnit: return "Unit " + std::to_string(index);
    case FieldSection::kVoice: return "Voice";
    case FieldSection::kEnvelope: return "Envelope " + std::to_string(index);
    case FieldSection::kLfo: return "LFO " + std::to_string(index);
    case FieldSection::kMod: return "Mod " + std::to_string(index);
    case FieldSection::kPolyphony: return "Polyphony";
    }
    // Reached only with a value outside the enum.
    return {};
}

std::span<const FieldChoice> unit_type_choices() { return kUnitTypeChoices; }
std::span<const FieldChoice> mod_source_choices() { return kSources; }
std::span<const FieldChoice> mod_destination_choices() { return destinations().choices; }

// Linear search where the first match wins; choices without a word never match, so they can only
// be written as numbers.
const FieldChoice* choice_by_word(std::span<const FieldChoice> choices, const std::string& word) {
    for (const FieldChoice& c : choices)
        if (c.word && word == c.word) return &c;
    return nullptr;
}
