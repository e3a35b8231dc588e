// What an author sets in an instrument definition: one row per byte that the synthesizer
// reads (the reserved bytes have none), in byte order, with its section, label, range and,
// for choice fields, the choices. The score's instrument words come from here too, and so
// do the Song panel's fields: a field is described once.
//
// A unit's mode and parameters mean different things for each unit type (an oscillator's
// p0 is its coarse tune, a filter's its cutoff): their labels and choices are looked up
// with the unit's type.
#pragma once
#include "music/synth_defs.h"

#include <cstdint>
#include <span>
#include <string>

// One named value of a choice field; `word` is how the score writes it (null: as a number).
struct FieldChoice {
    uint8_t value;
    const char* label;
    const char* word;
};

enum class FieldSection : uint8_t { kUnit, kVoice, kEnvelope, kLfo, kMod, kPolyphony };

enum class FieldRole : uint8_t {
    kValue,       // a number in [min, max]
    kChoice,      // one of `choices`
    kUnitType,    // a choice among the unit types
    kUnitMode,    // a choice that depends on the unit's type
    kUnitParam,   // a number whose meaning depends on the unit's type (param: p0..p3)
};

struct InstrumentField {
    uint8_t byte;             // index into InstrumentDef
    FieldSection section;
    uint8_t index;            // which unit, envelope, LFO or modulation slot
    FieldRole role;
    uint8_t param;            // kUnitParam: 0..3
    const char* label;        // null for kUnitMode and kUnitParam: see field_label
    uint8_t min, max;
    std::span<const FieldChoice> choices;  // kChoice
    const char* word;         // the score line that sets the byte ("env0", "echo", ...)
};

// Every field, in byte order.
std::span<const InstrumentField> instrument_fields();

// The field's label in an instrument whose bytes are `def` ("Cutoff" for a filter's p0).
const char* field_label(const InstrumentField& field, const InstrumentDef& def);
// The field's choices in `def` (empty for number fields and for units without modes).
std::span<const FieldChoice> field_choices(const InstrumentField& field, const InstrumentDef& def);
// "Unit 3", "Voice", "Envelope 0", "LFO 1", "Mod 7", "Polyphony".
std::string field_section_label(FieldSection section, int index);

// The unit types, the modulation sources and the modulation destinations that have a
// name (a destination the voice does not read modulated has none and adds nothing).
std::span<const FieldChoice> unit_type_choices();
std::span<const FieldChoice> mod_source_choices();
std::span<const FieldChoice> mod_destination_choices();

// The choice whose score word is `word`, or null.
const FieldChoice* choice_by_word(std::span<const FieldChoice> choices, const std::string& word);
