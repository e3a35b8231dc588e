// The score reader: what a score's lines expand to, the built-in song's score giving the
// bytes the program carries, and every kind of mistake reported as "name:line: message".
#include "music/embedded_song.h"
#include "music/score.h"
#include "music/score_fixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <span>

namespace {

namespace L = synth_layout;

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

Score read_ok(const std::string& text) { return test_music::read_score_text("t.score", text); }
using test_music::expect_notes;

TEST(Score, InstrumentFieldsLandOnTheirDefinitionBytes) {
    const Score s = read_ok(
        "instrument 3 x\n"
        "  unit 2 filter 1 10 20 30 40\n"
        "  volume 117\n  pan 99\n  echo 5 6\n  env1 1 2 3 4 5\n  lfo1 7 8 9 10\n  poly 4\n"
        "  mod age u4.p0 92\n  mod 3 pan 7\n"
        "end\n");
    EXPECT_TRUE(s.defined[3]);
    EXPECT_FALSE(s.defined[0]);
    const InstrumentDef& d = s.instruments[3];
    EXPECT_EQ(d[2 * L::kUnitBytes + L::kUnitType], 6);
    EXPECT_EQ(d[2 * L::kUnitBytes + L::kUnitMode], 1);
    EXPECT_EQ(d[2 * L::kUnitBytes + L::kUnitP0 + 3], 40);
    EXPECT_EQ(d[L::kVolume], 117);
    EXPECT_EQ(d[L::kPan], 99);
    EXPECT_EQ(d[L::kLongSend], 6);
    EXPECT_EQ(d[L::kEnvelope1 + 4], 5);
    EXPECT_EQ(d[L::kLfo1 + 3], 10);
    EXPECT_EQ(d[L::kPolyphony], 4);
    const uint8_t mods[6] = {8, 8 * 4 + 4, 92, 3, L::kPan, 7};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d[L::kModSlots + i], mods[i]) << i;
}

// Degrees follow the scale from the pattern's base and the placement's shift; names are
// fixed pitches; '-' lengthens, '.' rests, legato notes end a tick before the next token.
TEST(Score, PatternsExpandIntoNotesAtTheirPlacements) {
    const Score s = read_ok(
        "scale A minor\n"
        "prog up 0 1\n"
        "instrument 0 a\nend\n"
        "pattern p 1\n"
        "  base A4\n"
        "  seq 12 0 2 - C5+E5:5\n"
        "end\n"
        "pattern g 1\n"
        "  grid A1 2 x..x\n"
        "  note 47 G#1 300\n"
        "end\n"
        "track 0\n"
        "  2 p x2 prog=up\n"
        "  0 g -1\n"
        "end\n");
    // bar 2: A4 (57), C5 (60) held for two steps, then the chord; bar 3 one step up.
    expect_notes(s.tracks[0], {{0, 21, 2},
                               {9, 21, 2},
                               {47, 20, 300},
                               {96, 57, 11},
                               {108, 60, 23},
                               {132, 60, 5},
                               {132, 64, 5},
                               {144, 59, 11},
                               {156, 62, 23},
                               {180, 60, 5},
                               {180, 64, 5}});
    EXPECT_EQ(s.origins[s.tracks[0][0].origin], "t.score:15");
    EXPECT_EQ(s.origins[s.tracks[0][3].origin], "t.score:14");
}

// FNV-1a of a byte block.
uint64_t fnv1a(std::span<const uint8_t> bytes) {
    uint64_t h = 0xcbf29ce484222325u;
    for (const uint8_t b : bytes) h = (h ^ b) * 0x100000001b3u;
    return h;
}

// One reader for the program and the build: the built-in song's score gives exactly the
// bytes the program carries. Since the build makes those bytes with this same reader, they
// are also pinned to the song as it was before the reader moved into the program (41,582
// bytes with this FNV-1a), so that a change of the reader or the encoder cannot move both.
TEST(Score, TheBuiltInScoreGivesTheBuiltInSong) {
    std::vector<ScoreSource> sources;
    for (const char* part : {"instruments", "patterns", "arrangement"}) {
        const std::string path = std::string(CORVANE_TEST_DATA) + "/../tools/song/score/" + part + ".score";
        sources.push_back({path, file_text(path)});
        ASSERT_FALSE(sources.back().text.empty()) << path;
    }
    Score score;
    std::string error;
    ASSERT_TRUE(score_read(sources, score, error)) << error;
    EXPECT_TRUE(score_check(score).empty());
    const std::vector<uint8_t> bytes = score_song_bytes(score);
    const std::span<const uint8_t> embedded = embedded_song();
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), embedded.begin(), embedded.end()));
    EXPECT_EQ(bytes.size(), 41582u);
    EXPECT_EQ(fnv1a(bytes), 0xd339d1608d154523u);
}

TEST(Score, TheExampleSongCompiles) {
    std::vector<uint8_t> song;
    std::string error;
    ASSERT_TRUE(score_compile_file(std::string(CORVANE_TEST_DATA) + "/../examples/song/work.score", song, error))
        << error;
    const auto data = SongData::parse(song, error);
    ASSERT_TRUE(data) << error;
    for (int t = 0; t < 4; ++t) EXPECT_GT(data->events(t), 0) << "track " << t;
}

TEST(Score, MistakesAreReportedWithTheirLine) {
    std::string chord = "0";
    for (int i = 0; i < 300; ++i) chord += "+0";
    const struct {
        std::string text;
        const char* message;  // the whole first problem
    } cases[] = {
        {"\nbogus 1\n", "t.score:2: unknown directive 'bogus'"},
        {"instrument 0 a\n  volume 1\n", "t.score:1: 'instrument' without 'end'"},
        {"instrument 16 a\nend\n", "t.score:1: 16 is outside 0..15"},
        {"instrument 0 a\n  volume 256\nend\n", "t.score:2: 256 is outside 0..255"},
        {"instrument 0 a\n  echo 1\nend\n", "t.score:2: 'echo' needs 2 values"},
        {"instrument 0 a\n  unit 0 saw 1 2 3 4 5\nend\n", "t.score:2: unknown unit type 'saw'"},
        {"instrument 0 a\n  mod age u9.p0 1\nend\n", "t.score:2: not a number: 'u9.p0'"},
        {"instrument 0 a\nend\ninstrument 0 b\nend\n", "t.score:3: instrument 0 twice"},
        {"prog c 0 1\nprog c 2\n", "t.score:2: prog 'c' twice"},
        {"scale H minor\n", "t.score:1: bad root 'H'"},
        {"pattern p 1\n  seq 4 0\nend\n", "t.score:2: steps are multiples of 3 ticks"},
        {"pattern p 1\n  seq 12 - 0\nend\n", "t.score:2: '-' with no note to hold"},
        {"pattern p 1\n  seq 24 0 0 0\nend\n", "t.score:2: runs past the end of the pattern"},
        {"pattern p 1\n  seq 12 C99999999999\nend\n", "t.score:2: not a number: 'C99999999999'"},
        {"pattern p 1\n  grid A4 2 x-\nend\n", "t.score:2: grid cells are 'x' or '.'"},
        {"pattern p 1\n  note 48 A4 1\nend\n", "t.score:2: 48 is outside 0..47"},
        {"pattern p 1\n  note 0 A4\nend\n", "t.score:2: note <tick> <note> <ticks>"},
        {"track 0\n  0 nothing\nend\n", "t.score:2: no pattern 'nothing'"},
        {"pattern p 1\n  seq 12 0\nend\ntrack 0\n  0 p x2 prog=none\nend\n", "t.score:5: no prog 'none'"},
        {"pattern p 1\n  seq 12 0\nend\ntrack 0\n  0 p y\nend\n", "t.score:5: unknown placement option 'y'"},
        // Problems of the placed notes name the placement's line.
        {"pattern p 1\n  seq 12 0\nend\ntrack 0\n  0 p\nend\n", "t.score:5: track 0: has notes but no instrument"},
        {"instrument 0 a\nend\npattern p 1\n  seq 12 0\nend\ntrack 0\n  0 p -64\nend\n",
         "t.score:7: track 0: note at tick 0: pitch -51 is outside 0..255"},
        {"instrument 0 a\nend\npattern p 1\n  seq 12 C0\nend\ntrack 0\n  2000 p\nend\n",
         "t.score:7: track 0: note at tick 96000: more than 65535 ticks after the note before it"},
        {"song_ticks 48\ninstrument 0 a\nend\npattern p 1\n  seq 12 . . . 0:12\nend\ntrack 0\n  0 p\nend\n",
         "t.score:8: track 0: note at tick 36: its note-off falls after the end of the song"},
        {"expect 1 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0\n", "t.score:1: track 0: 0 events, 'expect' says 1"},
        // However a score multiplies its notes, what it may expand to is bounded.
        {"pattern p 256\n  seq 3 " + chord + "\nend\ntrack 0\n  0 p x4096\nend\n",
         "t.score:5: the score places more than 1048576 notes"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> song;
        std::string error;
        EXPECT_FALSE(score_compile_text("t.score", c.text, song, error)) << c.text;
        EXPECT_EQ(error, c.message) << c.text;
    }
}

TEST(Score, AFileThatCannotBeReadIsNamed) {
    std::vector<uint8_t> song;
    std::string error;
    EXPECT_FALSE(score_compile_file("/nonexistent/work.score", song, error));
    EXPECT_NE(error.find("/nonexistent/work.score"), std::string::npos) << error;
}

}  // namespace
