// The instruments page: fields laid out from the instrument field table edit the chosen
// instrument, inside each field's range, and the page says when something changed.
#include "editor/song_instruments.h"

#include "music/music_lifecycle.h"
#include "ui/ui_fixture.h"

namespace {

using editor::InstrumentTab;
using editor::SongInstrumentsView;

class SongInstruments : public ui_test::UiTest {
protected:
    std::array<InstrumentDef, kTracks> instruments{};
    SongInstrumentsView view;
    ui_test::Probe probe;
    int changes = 0;  // frames in which the page said so
    int32_t x0 = 0, y0 = 0;

    void SetUp() override {
        music_layer_reset();
        for (int i = 0; i < kTracks; ++i) instruments[i][synth_layout::kPolyphony] = 4;
        probe.body = [this] {
            const UiLayout& l = ui_state().layout;
            x0 = l.x;
            y0 = l.y;
            changes += editor::song_instruments_page(instruments, view, {l.x, l.y, 600, 2000});
        };
        UiPanel* panel = open(probe, "Probe");
        panel->y = 0;
        panel->width = 700;
        panel->height = 760;
        ui.frame();
        ui.frame();
    }
    void TearDown() override { music_layer_reset(); }

    // The middle of the widget of row `row` of the first block (rows from 0 under its name).
    int32_t field_y(int row) const { return y0 + 36 + 16 * (row + 1) + 8; }
    int32_t value_x() const { return x0 + 96 + 16; }
};

TEST_F(SongInstruments, DraggingAFieldEditsTheChosenInstrument) {
    ui.click(x0 + 96 + 32 * 2 + 8, y0 + 8);  // instrument 2
    EXPECT_EQ(view.instrument, 2);
    EXPECT_EQ(changes, 0);
    ui.drag(value_x(), field_y(2), 40, 0);    // unit 0's p0: 4 pixels a step
    EXPECT_EQ(instruments[2][synth_layout::kUnitP0], 10);
    EXPECT_EQ(instruments[0][synth_layout::kUnitP0], 0);
    EXPECT_GE(changes, 1);
}

TEST_F(SongInstruments, AValueStaysInItsFieldsRangeOnceEdited) {
    ui.click(x0 + 96 + 128 + 8, y0 + 24);  // the Voice tab
    EXPECT_EQ(view.tab, InstrumentTab::kVoice);
    // Voice 5 rows, envelopes 6 each, LFOs 5 each: the polyphony's field is row 27.
    ui.drag(value_x(), field_y(27), 400, 0);
    EXPECT_EQ(instruments[0][synth_layout::kPolyphony], kMaxVoicesPerTrack);
    // A value a score set outside the range is shown as it is, not changed.
    instruments[0][synth_layout::kPolyphony] = 0;
    changes = 0;
    ui.frame();
    EXPECT_EQ(instruments[0][synth_layout::kPolyphony], 0);
    EXPECT_EQ(changes, 0);
}

TEST_F(SongInstruments, AChoiceMadeInTheSelectPopupIsAChangeAndAChangeFromOutsideIsNot) {
    ui.click(value_x() + 40, field_y(0));  // unit 0's type: more than two choices
    UiPanel* select = ui_find_panel("Select");
    ASSERT_NE(select, nullptr);
    ASSERT_NE(select->data, nullptr);
    *static_cast<uint8_t*>(select->data) = 6;  // as the popup's "Filter" button does
    changes = 0;
    ui.frame();
    EXPECT_EQ(instruments[0][synth_layout::kUnitType], 6);
    EXPECT_EQ(changes, 1);
    // An undo puts other bytes in: the page shows them and says nothing.
    instruments[0][synth_layout::kUnitType] = 1;
    ui.frame();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(view.shown[synth_layout::kUnitType], 1);
}

}  // namespace
