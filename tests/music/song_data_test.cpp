/*
 * Builds a tiny song with the shared fixture, then checks how SongData::parse reads its layout and
 * refuses damaged copies. It also checks that song_load_file takes a file whole or fails with a
 * reason. Each malformed case starts from a fresh small_song() and patches one field in place with
 * put_i32 at a directory position computed by entry(). Error checks match substrings, so a message
 * only has to contain the expected track, stream or instrument wording.
 */
#include "music_fixture.h"
#include "../support/disk_full.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using namespace test_music;

// Only tracks 0 and 5 play, 4 events in all, so each of the five streams is 4 bytes long.
std::vector<uint8_t> small_song() {
    Instruments bank{};
    for (auto& d : bank) d = sine_instrument();
    Tracks tracks;
    tracks[0] = {{59, 0, 191}, {59, 192, 191}, {74, 192, 47}};
    tracks[5] = {{47, 576, 8}};
    return make_song(bank, tracks);
}

// Writes v little-endian, the same byte order the directory uses.
void put_i32(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

// Position of an entry's count; its offset lies 4 bytes further on.
size_t entry(int kind, int track) { return kSongInstrumentBytes + 8 * (16 * kind + track); }

TEST(SongData, BuiltSongsFollowTheLayout) {
    const std::vector<uint8_t> b = small_song();
    ASSERT_EQ(b.size(), kSongHeaderBytes + 5 * 4);
    std::string error;
    const auto song = SongData::parse(b, error);
    ASSERT_TRUE(song) << error;
    EXPECT_EQ(song->events(0), 3);
    EXPECT_EQ(song->events(5), 1);
    EXPECT_EQ(song->events(1), 0);
    // Streams kind by kind, tracks in order; the first offset is 640.
    EXPECT_EQ(song->stream_start(kPitchStream, 0), kSongHeaderBytes);
    // Track 5's pitch bytes follow track 0's three.
    EXPECT_EQ(song->stream_start(kPitchStream, 5), kSongHeaderBytes + 3);
    // Delta low begins after all four pitch bytes.
    EXPECT_EQ(song->stream_start(kDeltaLowStream, 0), kSongHeaderBytes + 4);
    const size_t delta_high = song->stream_start(kDeltaHighStream, 5);
    EXPECT_EQ(b[delta_high], 2);  // 576 = 2 x 256 + 64
    EXPECT_EQ(b[song->stream_start(kDeltaLowStream, 5)], 64);
    EXPECT_EQ(b[kSongInstrumentBytes + 4], 0x80);  // 640 little-endian
    EXPECT_EQ(b[kSongInstrumentBytes + 5], 0x02);
}

TEST(SongData, MalformedSongsAreRefusedWithAReason) {
    struct Case {
        const char* name;
        void (*spoil)(std::vector<uint8_t>&);
        const char* message;
    };
    const Case cases[] = {
        {"short", [](std::vector<uint8_t>& b) { b.resize(kSongHeaderBytes - 1); }, "too short"},
        {"negative count", [](std::vector<uint8_t>& b) { put_i32(b, entry(0, 0), -1); }, "negative"},
        {"count past end", [](std::vector<uint8_t>& b) { put_i32(b, entry(0, 5), 100); }, "track 5, pitch"},
        {"offset past end",
         [](std::vector<uint8_t>& b) { put_i32(b, entry(4, 0) + 4, 0x7FFFFFFF); }, "duration high"},
        {"offset negative", [](std::vector<uint8_t>& b) { put_i32(b, entry(1, 0) + 4, -8); }, "delta low"},
        {"offset in directory", [](std::vector<uint8_t>& b) { put_i32(b, entry(3, 0) + 4, 8); }, "delta high"},
        {"bad source", [](std::vector<uint8_t>& b) { b[2 * 137 + 88 + 3] = 17; }, "instrument 2, modulation slot 1: source 17"},
        {"bad destination", [](std::vector<uint8_t>& b) { b[15 * 137 + 88 + 46] = 137; }, "destination 137"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = small_song();
        c.spoil(b);
        std::string error;
        EXPECT_FALSE(SongData::parse(b, error)) << c.name;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    }
}

// Track 7 has no events, so its kind 2 offset of -5 is never checked against the file.
TEST(SongData, EmptyTracksMayPointAnywhere) {
    std::vector<uint8_t> b = small_song();
    put_i32(b, entry(2, 7) + 4, -5);
    std::string error;
    EXPECT_TRUE(SongData::parse(b, error)) << error;
}

TEST(SongData, FilesLoadWholeAndMissingOrBadFilesFail) {
    const ScratchDir folder;
    const std::string path = folder.file("test.song");
    const std::vector<uint8_t> good = small_song();
    // The temporary stream closes at the end of the statement, so the file is complete before
    // loading.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), good.size());
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(song_load_file(path, bytes, error)) << error;
    EXPECT_EQ(bytes, good);

    // Rewriting with 100 bytes leaves the file shorter than the header. The error must contain
    // both "too short" and the path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(good.data()), 100);
    EXPECT_FALSE(song_load_file(path, bytes, error));
    EXPECT_NE(error.find("too short"), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;

    std::filesystem::remove(path);
    EXPECT_FALSE(song_load_file(path, bytes, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
}

}  // namespace
