// The Song panel's instruments page: the 16 instruments' fields, laid out from the
// instrument field table (music/instrument_fields.h) as labelled value fields and choice
// buttons, in three tabs: the units, the voice (volume, pan, echo sends, envelopes, LFOs,
// polyphony) and the modulation slots. The instrument shown is played from the computer
// keyboard while the panel has the focus (music/audition.h).
#pragma once
#include "music/synth_defs.h"

#include <array>
#include <cstdint>

namespace editor {

enum class InstrumentTab : uint8_t { kUnits, kVoice, kModulation };

// What the page keeps between frames; the panel that shows it owns it.
struct SongInstrumentsView {
    int instrument = 0;  // the one shown and played, 0..15
    InstrumentTab tab = InstrumentTab::kUnits;
    // The bytes the fields edit, and as they were after the last frame: a choice picked
    // in the Select popup lands here between frames.
    InstrumentDef shown{};
    InstrumentDef seen{};
};

// An area of the panel being drawn, in its layout coordinates.
struct PageArea {
    int32_t x, y, width, height;
};

// Draws the page into `area`, editing instruments[view.instrument], and plays it from the
// keyboard. True when a byte changed this frame (by a field, or by the Select popup since
// the last frame); values stay inside their field's range.
bool song_instruments_page(std::array<InstrumentDef, kTracks>& instruments, SongInstrumentsView& view,
                           const PageArea& area);

}  // namespace editor
