// The editable song: written back unchanged it is the text as read; written anew (every
// block) it reads to the same song bytes; and notes and placements edited through it come
// back from the text it writes.
#include "music/score.h"
#include "music/score_fixture.h"
#include "music/song_model.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string repo_file(const std::string& path) { return file_text(std::string(CORVANE_TEST_DATA) + "/../" + path); }

SongModel read_model(const std::string& text) {
    SongModel model;
    std::string error;
    EXPECT_TRUE(song_model_read("t.score", text, model, error)) << error;
    return model;
}

std::vector<uint8_t> compile(const std::string& text) {
    std::vector<uint8_t> song;
    std::string error;
    EXPECT_TRUE(score_compile_text("t.score", text, song, error)) << error << "\n" << text;
    return song;
}

// The notes a track of the model's written text plays.
std::vector<ScoreNote> written_notes(const SongModel& model, int track) {
    return test_music::read_score_text("written.score", song_model_write(model)).tracks[track];
}

void change_everything(SongModel& model) {
    model.pattern_changed.assign(model.patterns_read, true);
    model.track_changed.fill(true);
    for (int t = 0; t < kTracks; ++t) model.instrument_changed[t] = model.score.defined[t];
    model.notes_changed = true;
}

TEST(SongModel, WritingBackKeepsTheTextOrItsSong) {
    const std::string builtin = repo_file("tools/song/score/instruments.score") +
                                repo_file("tools/song/score/patterns.score") +
                                repo_file("tools/song/score/arrangement.score");
    for (const std::string& text : {repo_file("examples/song/work.score"), builtin}) {
        ASSERT_FALSE(text.empty());
        SongModel model = read_model(text);
        EXPECT_EQ(song_model_write(model), text);
        change_everything(model);
        const std::string rewritten = song_model_write(model);
        EXPECT_NE(rewritten, text);
        EXPECT_EQ(compile(rewritten), compile(text));
    }
}

// Two placements of a pattern of scale degrees, the second shifted a third up.
const char* const kTwoPlacements =
    "scale A minor\n"
    "instrument 0 bass\n  volume 128\n  poly 1\nend\n"
    "# the riff\n"
    "pattern riff 1\n  base A2\n  seq 24 0 2\nend\n"
    "track 0\n  0 riff\nend\n"
    "track 0   # a second block\n  2 riff +2\nend\n";

TEST(SongModel, ANoteAddedToAPlacedPatternSoundsInEveryPlacement) {
    SongModel model = read_model(kTwoPlacements);
    // C3 (36) in the placement shifted a third up is degree 0 of the pattern: A2 (33) in the
    // first placement.
    const NoteRef ref = song_model_add_note(model, 0, 2 * kTicksPerBar + 12, 36, 5);
    ASSERT_EQ(ref.pattern, 0);
    EXPECT_TRUE(model.layout.patterns[0].notes[ref.note].is_degree);
    test_music::expect_notes(written_notes(model, 0),
                             {{0, 33, 23}, {12, 33, 5}, {24, 36, 23}, {96, 36, 23}, {108, 36, 5}, {120, 40, 23}});
    const std::string text = song_model_write(model);
    EXPECT_NE(text.find("# the riff\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  note 12 0 5\n"), std::string::npos) << text;
}

TEST(SongModel, ANoteOutsideEveryPlacementMakesAPatternAndAnInstrument) {
    SongModel model = read_model(kTwoPlacements);
    const NoteRef ref = song_model_add_note(model, 3, 5 * kTicksPerBar + 3, 60, 6);
    ASSERT_GE(ref.pattern, 1);
    EXPECT_EQ(model.layout.patterns[ref.pattern].name, "t3_1");
    test_music::expect_notes(written_notes(model, 3), {{5 * kTicksPerBar + 3, 60, 6}});
    EXPECT_TRUE(test_music::read_score_text("w", song_model_write(model)).defined[3]);
    EXPECT_EQ(song_model_add_note(model, 3, 0, 256, 1).pattern, -1);
    EXPECT_EQ(song_model_add_note(model, 3, -1, 60, 1).pattern, -1);
}

TEST(SongModel, NotesMoveLengthenAndGo) {
    SongModel model = read_model(kTwoPlacements);
    std::vector<TrackNote> shown = song_model_track_notes(model, 0);
    ASSERT_EQ(shown.size(), 4u);
    // The second note of the shifted placement (E3, 40) moves to bar 2's tick 30 as D4 (50),
    // 9 ticks long: in the pattern it is degree 8, heard as B3 (47) in the first placement.
    EXPECT_TRUE(song_model_set_note(model, 0, shown[3], 2 * kTicksPerBar + 30, 50, 9));
    test_music::expect_notes(written_notes(model, 0), {{0, 33, 23}, {30, 47, 9}, {96, 36, 23}, {126, 50, 9}});
    EXPECT_FALSE(song_model_set_note(model, 0, song_model_track_notes(model, 0)[1], 30, 47, 9));
    // A tick past the time through the pattern stays inside it.
    shown = song_model_track_notes(model, 0);
    song_model_set_note(model, 0, shown[0], 500, 33, 23);
    EXPECT_EQ(model.layout.patterns[0].notes[0].tick, kTicksPerBar - 1);
    song_model_remove_note(model, shown[0].ref);
    test_music::expect_notes(written_notes(model, 0), {{30, 47, 9}, {126, 50, 9}});
}

TEST(SongModel, PlacementsAreWrittenIntoTheTracksLastBlock) {
    SongModel model = read_model(kTwoPlacements);
    song_model_move_placement(model, 0, 0, 4);
    song_model_add_placement(model, 0, 0, 7);
    song_model_remove_placement(model, 0, 1);
    std::string text = song_model_write(model);
    EXPECT_EQ(text.find("# a second block"), std::string::npos) << text;
    EXPECT_NE(text.find("track 0\n  4 riff\n  7 riff\nend\n"), std::string::npos) << text;
    test_music::expect_notes(written_notes(model, 0), {{192, 33, 23}, {216, 36, 23}, {336, 33, 23}, {360, 36, 23}});
    song_model_set_placement(model, 0, 1, 2, -1);
    text = song_model_write(model);
    EXPECT_NE(text.find("  7 riff x2 -1\n"), std::string::npos) << text;
    EXPECT_EQ(written_notes(model, 0).size(), 6u);
    // What an undo took away is left alone.
    song_model_set_placement(model, 0, 2, 3, 0);
    song_model_remove_placement(model, 0, 5);
    EXPECT_EQ(model.layout.placements[0].size(), 2u);
}

TEST(SongModel, AnEditedSongCountsItsNotesAfresh) {
    SongModel model = read_model(std::string("expect 2 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n") + kTwoPlacements);
    song_model_add_note(model, 0, 40, 45, 2);
    const std::string text = song_model_write(model);
    EXPECT_EQ(text.rfind("expect 6 0 ", 0), 0u) << text;
    compile(text);
}

// The instruments page may set what no score line of the reader's own makes: a unit type
// without a word, a modulation slot after empty ones.
TEST(SongModel, AnEditedInstrumentIsWrittenByteForByte) {
    SongModel model = read_model(kTwoPlacements);
    InstrumentDef& def = model.score.instruments[0];
    def[synth_layout::kUnitBytes + synth_layout::kUnitType] = 2;
    def[synth_layout::kUnitBytes + synth_layout::kUnitP0 + 3] = 99;
    def[synth_layout::kModSlots + 6] = 7;
    def[synth_layout::kModSlots + 7] = 13;
    def[synth_layout::kModSlots + 8] = 200;
    def[synth_layout::kLfo1 + 1] = 5;
    song_model_instrument_changed(model, 0);
    const std::string text = song_model_write(model);
    EXPECT_NE(text.find("instrument 0 bass\n"), std::string::npos) << text;
    EXPECT_EQ(test_music::read_score_text("w", text).instruments[0], def) << text;
}

TEST(SongModel, AScoreTheReaderRefusesIsNoModel) {
    SongModel model;
    std::string error;
    EXPECT_FALSE(song_model_read("bad.score", "pattern p 1\n", model, error));
    EXPECT_EQ(error, "bad.score:1: 'pattern' without 'end'");
}

}  // namespace
