// MIDI files into scores. The files are written by Python's mido (Debian's python3-mido,
// which scripts/setup.sh installs), as a common tool writes them; running status, note-ons
// of velocity 0 and damaged files are built byte by byte.
#include "music/midi_import.h"
#include "music/score.h"
#include "music/score_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class MidiImportTest : public ::testing::Test {
protected:
    void SetUp() override {
        char folder[] = "/tmp/corvane-midi-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs a mido script with `path` bound to the file it should save, in Debian's Python.
    std::string make_with_mido(const std::string& name, const std::string& body) {
        const std::string path = dir + "/" + name, script = dir + "/make.py";
        std::ofstream(script) << "import mido\npath = '" << path << "'\n" << body;
        const int status = std::system(("/usr/bin/python3 " + script + " 2>" + dir + "/err").c_str());
        std::stringstream err;
        err << std::ifstream(dir + "/err").rdbuf();
        EXPECT_EQ(status, 0) << "python3-mido is needed (scripts/setup.sh installs it): " << err.str();
        return path;
    }

    static Score read_score(const MidiImport& import) { return test_music::read_score_text("import", import.score); }

    std::string dir;
};

using test_music::expect_notes;

// Two tracks of a format 1 file, a tempo change the song does not keep, a triplet that
// rounds to the tick, channel 10's drums on track 9, a bar that repeats.
TEST_F(MidiImportTest, ChannelsBecomeTracksOnTheSongsTicks) {
    const std::string path = make_with_mido("tune.mid", R"(
f = mido.MidiFile(type=1, ticks_per_beat=480)
a = mido.MidiTrack(); f.tracks.append(a)
a.append(mido.MetaMessage('set_tempo', tempo=400000, time=0))
a.append(mido.Message('program_change', program=5, channel=0, time=0))
a.append(mido.Message('note_on', note=69, velocity=90, channel=0, time=0))
a.append(mido.Message('note_off', note=69, velocity=0, channel=0, time=480))
a.append(mido.Message('note_on', note=72, velocity=90, channel=0, time=0))
a.append(mido.Message('note_on', note=76, velocity=90, channel=0, time=0))
a.append(mido.Message('note_off', note=72, channel=0, time=160))
a.append(mido.Message('note_off', note=76, channel=0, time=80))
a.append(mido.MetaMessage('set_tempo', tempo=600000, time=0))
d = mido.MidiTrack(); f.tracks.append(d)
for bar in range(3):
    d.append(mido.Message('note_on', note=36, velocity=100, channel=9, time=1920 if bar else 1920 * 2))
    d.append(mido.Message('note_off', note=36, channel=9, time=0))
f.save(path)
)");
    MidiImport import;
    std::string error;
    ASSERT_TRUE(midi_import_file(path, import, error)) << error;
    EXPECT_EQ(import.notes, 6u);
    EXPECT_EQ(import.tracks, 2);
    EXPECT_EQ(import.dropped, 0u);
    const Score score = read_score(import);
    expect_notes(score.tracks[0], {{0, 57, 12}, {12, 60, 4}, {12, 64, 6}});
    // A note-off at its own start lasts the shortest a note can: one tick.
    expect_notes(score.tracks[9], {{96, 24, 1}, {144, 24, 1}, {192, 24, 1}});
    EXPECT_TRUE(score.defined[0] && score.defined[9] && !score.defined[1]);
    // The three drum bars are one pattern placed three times.
    EXPECT_NE(import.score.find("  2 t9_1 x3\n"), std::string::npos) << import.score;
}

// Format 0 (one track for every channel), a note left sounding at the end, and notes the
// song cannot play.
TEST_F(MidiImportTest, OneTrackFileSplitsByChannel) {
    const std::string path = make_with_mido("one.mid", R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('note_on', note=60, velocity=64, channel=2, time=24))
t.append(mido.Message('note_on', note=5, velocity=64, channel=2, time=0))
t.append(mido.Message('note_on', note=67, velocity=64, channel=15, time=0))
t.append(mido.Message('note_off', note=60, channel=2, time=48))
t.append(mido.Message('note_off', note=5, channel=2, time=0))
t.append(mido.MetaMessage('end_of_track', time=96))
f.save(path)
)");
    MidiImport import;
    std::string error;
    ASSERT_TRUE(midi_import_file(path, import, error)) << error;
    EXPECT_EQ(import.dropped, 1u);  // key 5 lies below the song's pitch 0
    const Score score = read_score(import);
    expect_notes(score.tracks[2], {{3, 48, 6}});
    expect_notes(score.tracks[15], {{3, 55, 18}});  // ends with the track, 144 file ticks on
}

std::vector<uint8_t> smf(std::initializer_list<uint8_t> track, uint16_t format = 0, uint16_t division = 96) {
    std::vector<uint8_t> b = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, uint8_t(format), 0, 1,
                              uint8_t(division >> 8), uint8_t(division)};
    const uint32_t n = uint32_t(track.size());
    b.insert(b.end(), {'M', 'T', 'r', 'k', uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
    b.insert(b.end(), track);
    return b;
}

TEST(MidiFile, RunningStatusAndVelocityZeroNoteOffs) {
    // 0x90 once, then data bytes alone; a note-on of velocity 0 ends a note; a system
    // exclusive message and an unknown meta event are read past.
    const std::vector<uint8_t> bytes = smf({0x00, 0x90, 60, 100, 0x00, 64, 100, 0x30, 60, 0, 0x00, 0xF0, 0x02, 1, 0xF7,
                                            0x00, 0xFF, 0x7F, 0x01, 9, 0x18, 0x90, 64, 0, 0x00, 0xFF, 0x2F, 0x00});
    MidiFile midi;
    std::string error;
    ASSERT_TRUE(midi_read(bytes, midi, error)) << error;
    ASSERT_EQ(midi.notes.size(), 2u);
    EXPECT_EQ(midi.notes[0].key, 60);
    EXPECT_EQ(midi.notes[0].end, 0x30);
    EXPECT_EQ(midi.notes[1].key, 64);
    EXPECT_EQ(midi.notes[1].end, 0x48);
}

TEST(MidiFile, DamagedFilesAreRefusedWithAReason) {
    const struct {
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {{'R', 'I', 'F', 'F'}, "not a standard MIDI file"},
        {smf({}, 2), "format 2"},
        {smf({}, 0, 0xE728), "SMPTE"},
        {smf({}, 0, 0), "0 ticks per quarter"},
        {smf({0x00, 0x90, 60}), "track 0: ends inside an event"},
        {smf({0x00, 60, 100}), "track 0: data without a status byte"},
        {smf({0x00, 0x90, 200, 100}), "track 0: a data byte above 127"},
        {smf({0x00, 0xFF, 0x01, 0x7F}), "track 0: ends inside a meta event"},
        {smf({0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), "track 0: ends inside an event"},
        {smf({0x00, 0xF3, 1}), "track 0: status byte 243"},
    };
    for (const auto& c : cases) {
        MidiFile midi;
        std::string error;
        EXPECT_FALSE(midi_read(c.bytes, midi, error)) << c.message;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // A track that claims more bytes than the file has.
    std::vector<uint8_t> cut = smf({0x00, 0x90, 60, 100});
    cut.resize(cut.size() - 2);
    MidiFile midi;
    std::string error;
    EXPECT_FALSE(midi_read(cut, midi, error));
    EXPECT_EQ(error, "track 0: runs past the end of the file");
}

}  // namespace
