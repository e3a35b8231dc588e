// The Song panel through its mouse and keys: a note added in the roll is an undo step, is
// heard (the song that plays is made from it) and is saved into the score beside the
// project; a drag moves a note and Delete removes it; a score with a mistake is shown,
// never edited and never written over.
#include <gtest/gtest.h>

#include <fstream>

#include "app/input.h"
#include "editor/editor_screen.h"
#include "editor/project_session.h"
#include "editor/song_session.h"
#include "music/music.h"
#include "music/score.h"
#include "platform/shell/shell_state.h"
#include "ui/ui_panel.h"

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The roll of the panel at its template's place (32, 400): bar 0 starts at x 59, two
// pixels a tick; with the lowest row at C3 (36), each semitone 6 pixels up from y 755.
constexpr int32_t x_of(int tick) { return 59 + 2 * tick + 1; }
constexpr int32_t y_of(int pitch) { return 761 - (pitch - 36 + 1) * 6 + 3; }

class SongPanelTest : public editor_test::EditorScreen {
protected:
    void open(const std::string& score_text = "") {
        if (!score_text.empty()) write_file("work.score", score_text);
        editor::open_project("work.opg", true);
        start();
        frame({.x = 500, .y = 600});
        frame({.key = window::VK_F1 + 5});
        ASSERT_FALSE(ui_find_panel("Song")->hidden);
    }
    void control_key(char key) {
        ui_test::NullCursor cursor;
        main_window_message({window::Message::KeyDown, uint32_t(key), 0, 0, window::MOD_CONTROL}, cursor);
        frame();
    }
    std::vector<ScoreNote> notes_of(const std::string& text, int track = 0) {
        Score score;
        std::string error;
        const ScoreSource source{"t", text};
        EXPECT_TRUE(score_read({&source, 1}, score, error)) << error;
        return score.tracks[track];
    }
    const std::string& text() { return editor::song_session().text; }
};

TEST_F(SongPanelTest, ANoteIsAStepThatIsHeardAndSaved) {
    open();
    click(x_of(49), y_of(60));
    frame();
    ASSERT_EQ(notes_of(text()).size(), 1u) << text();
    EXPECT_EQ(notes_of(text())[0].tick, 48);
    EXPECT_EQ(notes_of(text())[0].pitch, 60);
    EXPECT_EQ(notes_of(text())[0].duration, 3);
    EXPECT_FALSE(music_state().own_song.empty());
    EXPECT_TRUE(editor::unsaved_changes());

    control_key('Z');
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(music_state().own_song.empty());
    EXPECT_FALSE(editor::unsaved_changes());
    control_key('Y');
    EXPECT_EQ(notes_of(text()).size(), 1u);

    ASSERT_TRUE(editor::save_project("work.opg"));
    EXPECT_EQ(file_text("work.score"), text());
    EXPECT_FALSE(editor::unsaved_changes());
}

TEST_F(SongPanelTest, ADragMovesANoteAndDeleteRemovesIt) {
    open("instrument 0 x\n  volume 128\n  poly 1\nend\npattern p 1\n  note 0 C4 6\nend\ntrack 0\n  0 p x2\nend\n");
    // Two 16ths later and two semitones up, in the pattern: both placements move.
    frame({.x = x_of(1), .y = y_of(48), .press = 1});
    frame({.dx = 12, .dy = -12});
    frame({.release = 1});
    frame();
    const std::vector<ScoreNote> moved = notes_of(text());
    ASSERT_EQ(moved.size(), 2u) << text();
    EXPECT_EQ(moved[0].tick, 6);
    EXPECT_EQ(moved[0].pitch, 50);
    EXPECT_EQ(moved[1].tick, 54);
    frame({.key = window::VK_DELETE});
    frame();
    EXPECT_TRUE(notes_of(text()).empty()) << text();
    control_key('Z');
    EXPECT_EQ(notes_of(text()).size(), 2u);
}

// The strip above the roll: a placement dragged a bar on, then removed with Delete.
TEST_F(SongPanelTest, APlacementMovesBarByBarAndDeleteRemovesIt) {
    open("instrument 0 x\n  volume 128\n  poly 1\nend\npattern p 1\n  note 0 C4 6\nend\ntrack 0\n  0 p x2\nend\n");
    constexpr int32_t kStrip = 472;
    frame({.x = x_of(30), .y = kStrip, .press = 1});
    frame({.dx = 60});
    frame({.dx = 40});
    frame({.release = 1});
    frame();
    EXPECT_EQ(editor::state().song_view.placement, 0);
    EXPECT_NE(text().find("track 0\n  1 p x2\nend\n"), std::string::npos) << text();
    frame({.key = window::VK_DELETE});
    frame();
    EXPECT_TRUE(notes_of(text()).empty()) << text();
}

// "Instruments" shows the track's instrument; dragging one of its fields rewrites that
// instrument in the score when the button is up, as one step.
TEST_F(SongPanelTest, AnInstrumentDraggedIsWrittenAndUndoneAsOneStep) {
    open("instrument 0 x\n  unit 0 osc 1 104 128 0 120\n  volume 128\n  poly 1\nend\n");
    click(112, 424);  // "Instruments"
    ASSERT_TRUE(editor::state().song_view.instruments);
    constexpr int kCoarse = synth_layout::kUnitP0;
    frame({.x = 145, .y = 540, .press = 1});  // unit 0's first parameter
    frame({.dx = 40});
    frame({.dx = 40});
    frame({.release = 1});
    frame();
    const int dragged = editor::song_session().model.score.instruments[0][kCoarse];
    EXPECT_GT(dragged, 104);
    EXPECT_NE(text().find("  unit 0 osc 1 " + std::to_string(dragged) + " 128 0 120\n"), std::string::npos) << text();
    control_key('Z');
    EXPECT_EQ(editor::song_session().model.score.instruments[0][kCoarse], 104);
    EXPECT_EQ(editor::state().status, "Undone: a change to the song");
}

TEST_F(SongPanelTest, AScoreWithAMistakeIsNeverWrittenOver) {
    const std::string faulty = "pattern p 1\n  seq 12 0\n";
    open(faulty);
    EXPECT_EQ(editor::song_session().fault, "work.score:1: 'pattern' without 'end'");
    click(x_of(49), y_of(60));
    frame();
    EXPECT_EQ(text(), "");
    ASSERT_TRUE(editor::save_project("work.opg"));
    EXPECT_EQ(file_text("work.score"), faulty);
}

}  // namespace
