#include "editor/song_instruments.h"

#include "document/param_descriptor.h"
#include "editor/camera_fly.h"
#include "music/audition.h"
#include "music/instrument_fields.h"
#include "ui/ui_choice.h"
#include "ui/ui_panel.h"
#include "ui/ui_value.h"
#include "ui/ui_widgets.h"
#include "ui/value_adapters.h"

#include <algorithm>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace editor {

namespace {

constexpr uint32_t kNumber = 0x20, kHalf = 0x40, kLabel = 0x60, kWide = 0x80;
constexpr int32_t kColumnGap = 8;

// Which sections a tab shows, and whether a section's fields share one row (the slots of
// the modulation matrix) or each have their own under the section's name.
struct TabSections {
    InstrumentTab tab;
    const char* label;
    std::vector<FieldSection> sections;
};
const std::vector<TabSections>& tabs() {
    static const std::vector<TabSections> t = {
        {InstrumentTab::kUnits, "Units", {FieldSection::kUnit}},
        {InstrumentTab::kVoice, "Voice",
         {FieldSection::kVoice, FieldSection::kEnvelope, FieldSection::kLfo, FieldSection::kPolyphony}},
        {InstrumentTab::kModulation, "Modulation", {FieldSection::kMod}},
    };
    return t;
}
bool one_row(FieldSection section) { return section == FieldSection::kMod; }

// A choice field as the toolkit's choice buttons take it: the descriptor and its list,
// made once per list and label.
const ParamDescriptor* choice_row(const char* label, std::span<const FieldChoice> choices) {
    struct Row {
        std::vector<ChoiceItem> items;
        ParamDescriptor descriptor;
    };
    static std::map<std::pair<const FieldChoice*, const char*>, Row> rows;
    auto [it, made] = rows.try_emplace({choices.data(), label});
    if (made) {
        for (const FieldChoice& c : choices) it->second.items.push_back({c.value, c.label});
        it->second.items.push_back({0, nullptr});
        it->second.descriptor = row_choice(label, it->second.items.data(), 0xFF);
    }
    return &it->second.descriptor;
}

// One field's widget: choice buttons where the field has choices, else a value field.
void field_widget(const InstrumentField& field, SongInstrumentsView& view) {
    uint8_t& byte = view.shown[field.byte];
    const std::span<const FieldChoice> choices = field_choices(field, view.shown);
    if (!choices.empty()) ui_choice(&byte, &view, choice_row(field_label(field, view.shown), choices));
    else ui_value(&byte, value_u8);
}

// The fields of one unit, envelope, LFO or slot.
using Block = std::span<const InstrumentField>;

std::vector<Block> blocks_of(InstrumentTab tab) {
    const auto& sections = std::ranges::find(tabs(), tab, &TabSections::tab)->sections;
    const std::span<const InstrumentField> fields = instrument_fields();
    std::vector<Block> blocks;
    for (FieldSection section : sections)
        for (size_t i = 0; i < fields.size();) {
            size_t end = i + 1;
            while (end < fields.size() && fields[end].section == fields[i].section &&
                   fields[end].index == fields[i].index)
                ++end;
            if (fields[i].section == section) blocks.push_back(fields.subspan(i, end - i));
            i = end;
        }
    return blocks;
}

int32_t block_height(const Block& block) {
    return one_row(block.front().section) ? 16 : 16 * int32_t(block.size() + 1);
}

void draw_block(const Block& block, SongInstrumentsView& view) {
    const InstrumentField& first = block.front();
    const std::string name = field_section_label(first.section, first.index);
    ui_label(name.c_str(), one_row(first.section) ? kHalf : kWide);
    if (!one_row(first.section)) ui_new_line();
    for (const InstrumentField& field : block) {
        if (!one_row(first.section)) ui_label(field_label(field, view.shown), kLabel);
        field_widget(field, view);
        if (!one_row(first.section)) ui_new_line();
    }
    if (one_row(first.section)) ui_new_line();
}

// Moves the layout cursor to (x, y), starting a row there.
void place(int32_t x, int32_t y) {
    UiLayout& l = ui_state().layout;
    l.x = l.line_x = x;
    l.y = y;
    l.row_height = 0;
}

void header(std::array<InstrumentDef, kTracks>& instruments, SongInstrumentsView& view) {
    ui_label("Instrument", kLabel);
    for (int i = 0; i < kTracks; ++i) {
        const std::string number = std::to_string(i);
        if (ui_button(number.c_str(), kNumber | UI_SMALL | (i == view.instrument ? UI_PRESSED : 0u)) &&
            i != view.instrument) {
            ui_forget(&view);  // a Select popup open on the instrument before goes
            view.instrument = i;
            view.shown = view.seen = instruments[size_t(i)];
        }
    }
    ui_new_line();
    ui_label("", kLabel);
    for (const TabSections& t : tabs())
        if (ui_button(t.label, kWide | (t.tab == view.tab ? UI_PRESSED : 0u))) view.tab = t.tab;
    const std::string octave = "Octave " + std::to_string(audition_octave());
    ui_label(octave.c_str(), kWide);
    ui_new_line();
}

// Lays the tab's blocks out in columns as tall as the area.
void body(const PageArea& area, int32_t top, SongInstrumentsView& view) {
    const int32_t bottom = area.y + area.height;
    int32_t x = area.x, y = top, column_width = 0;
    ui_state().layout.widest = 0;
    for (const Block& block : blocks_of(view.tab)) {
        if (y > top && y + block_height(block) > bottom) {
            x += column_width + kColumnGap;
            y = top;
            column_width = 0;
        }
        place(x, y);
        draw_block(block, view);
        column_width = std::max(column_width, ui_state().layout.widest);
        ui_state().layout.widest = 0;
        y = ui_state().layout.y;
    }
}

// The piano keys while the panel has the focus and no value field is being typed into.
void play(const InstrumentDef& def) {
    HeldKeys held{};
    const UiState& s = ui_state();
    if (s.layout.panel && s.layout.panel == s.focused && !s.edit.edited)
        for (uint32_t key = 0; key < uint32_t(kAuditionKeys); ++key)
            held[key] = (audition_note(key, 0) >= 0 || key == kOctaveDownKey || key == kOctaveUpKey) && key_held(key);
    audition_keys(held, def);
}

}  // namespace

bool song_instruments_page(std::array<InstrumentDef, kTracks>& instruments, SongInstrumentsView& view,
                           const PageArea& area) {
    view.instrument = std::clamp(view.instrument, 0, kTracks - 1);
    InstrumentDef& def = instruments[size_t(view.instrument)];
    bool changed = false;
    // What the Select popup picked since the last frame.
    for (int b = 0; b < kInstrumentBytes; ++b)
        if (view.shown[b] != view.seen[b]) {
            def[b] = view.shown[b];
            changed = true;
        }
    view.shown = def;
    UiLayout& l = ui_state().layout;
    const int32_t line_x = l.line_x;
    const int32_t widest = l.widest;
    place(area.x, area.y);
    header(instruments, view);
    body(area, l.y + 4, view);
    // A value edited this frame stays in its field's range; one a score set outside it
    // (polyphony 0, which plays as 1) is left as it is until edited.
    InstrumentDef& edited = instruments[size_t(view.instrument)];
    for (const InstrumentField& field : instrument_fields()) {
        uint8_t& byte = view.shown[field.byte];
        if (byte != edited[field.byte]) byte = std::clamp(byte, field.min, field.max);
    }
    changed |= view.shown != edited;
    edited = view.shown;
    view.seen = view.shown;
    play(view.shown);
    l.x = l.line_x = line_x;
    l.y = l.max_y;
    l.widest = std::max(widest, l.max_x - line_x);
    l.row_height = 0;
    return changed;
}

}  // namespace editor
