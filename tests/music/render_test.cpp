/*
 * Tests turning a song into 16-bit stereo samples and moving those samples through WAV files.
 * music_sample's scaling is checked on its own. music_render_song runs on small built songs and on
 * the program's song, checking which blocks sound, the progress it reports, and that a second run
 * or a second thread gives identical samples. The WavFiles fixture works in a scratch folder to
 * check saving and loading, including short, missing and unreadable files.
 */
#include "../support/dense_song.h"
#include "music_fixture.h"
#include "music/embedded_song.h"
#include "platform/thread/worker_pair.h"
#include "../support/disk_full.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>

namespace {

using namespace test_music;

using Render = MusicTest;

// The cases pin the mapping: 1.0 becomes 16000, magnitudes clamp at 2.0 (so 2.5 and infinity give
// 32000), the rest truncates toward zero (0.99999 gives 15999, -0.00006 gives 0), and NaN gives 0.
TEST(MusicSample, ClampScaleAndTruncate) {
    struct Case {
        float x;
        int16_t expected;
    };
    const Case cases[] = {{2.5f, 32000},      {-2.5f, -32000},  {2.0f, 32000}, {-0.00006f, 0},
                          {1.0f, 16000},      {0.99999f, 15999}, {-0.99999f, -15999},
                          {1e30f, 32000},     {std::numeric_limits<float>::infinity(), 32000},
                          {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) EXPECT_EQ(music_sample(c.x), c.expected) << c.x;
}

// Every track gets a four-voice sine; track 1's second unit slot is set to kind 5 and track 2
// sends to the short echo, so the render covers noise and an echo path as well as plain tones.
std::vector<uint8_t> busy_song() {
    Instruments bank{};
    for (auto& d : bank) d = sine_instrument(4);
    set_unit(bank[1], 1, 5, 0, 128, 128, 200, 110);  // noise on track 1
    bank[2][L::kShortSend] = 80;
    Tracks tracks;
    tracks[0] = {{57, 0, 5}, {64, 3, 20}};
    tracks[1] = {{45, 1, 10}};
    tracks[2] = {{69, 2, 3}};
    return make_song(bank, tracks);
}

TEST_F(Render, RendersTheRequestedBlocksReproduciblyAndLeavesTheRestSilent) {
    const std::vector<uint8_t> bytes = busy_song();
    std::string error;
    const SongData song = *SongData::parse(bytes, error);
    std::vector<double> progress;
    // Only 250 blocks are rendered; at 240 samples per block (120 stereo frames) they fill the
    // first 60000 samples of a buffer sized for the whole song. The fractions 0.0, 0.4 and 0.8
    // step by 100 of the 250 blocks, with no final 1.0.
    music_render_song(song, [&](double f) { progress.push_back(f); }, 250);
    const std::vector<int16_t> first(music_pcm().begin(), music_pcm().begin() + 250 * 240);
    EXPECT_EQ(music_pcm().size(), 30228480u);
    EXPECT_EQ(progress, (std::vector<double>{0.0, 0.4, 0.8}));
    int loud = 0;
    for (int16_t s : first) loud += std::abs(s) > 1000;
    // A render with over 1000 loud samples is not silent, so the equality check below means
    // something.
    EXPECT_GT(loud, 1000);
    for (size_t i = 250 * 240; i < music_pcm().size(); i += 997) ASSERT_EQ(music_pcm()[i], 0);

    // The same song again (noise included) gives the same samples.
    music_render_song(song, nullptr, 250);
    // A second render must match the first exactly, so nothing random, noise included, carries
    // over from one render to the next.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), music_pcm().begin()));
}

TEST_F(Render, OneTickPerSixteenBlocks) {
    Instruments bank{};
    for (auto& d : bank) d = sine_instrument();
    Tracks tracks;
    tracks[0] = {{57, 2, 1}};
    const std::vector<uint8_t> bytes = make_song(bank, tracks);
    std::string error;
    // The note starts at tick 2, and 48 blocks cover ticks 0 to 2; at 16 blocks per tick, tick 2
    // begins at block 32, which is sample 32 × 240 = 7680.
    music_render_song(*SongData::parse(bytes, error), nullptr, 48);
    // Tick 2 starts with block 32 (frame 3840): silent before, sounding from its second frame.
    const std::vector<int16_t>& pcm = music_pcm();
    for (int i = 0; i < 32 * 240; ++i) ASSERT_EQ(pcm[i], 0) << i;
    EXPECT_EQ(pcm[32 * 240], 0);  // the oscillator's first sample reads phase 0
    EXPECT_NE(pcm[32 * 240 + 20], 0);
}

TEST(Wav, HeaderBytes) {
    // 60456960 is the whole song's data size: saving kSongFrames frames below gives 60457004
    // bytes, which is this plus the 44 header bytes.
    const std::array<uint8_t, 44> h = wav_header(60456960);
    const uint8_t expected[44] = {'R', 'I', 'F', 'F', 0x24, 0x80, 0x9A, 0x03, 'W', 'A', 'V', 'E',
                                  'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0,
                                  0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0,
                                  'd', 'a', 't', 'a', 0x00, 0x80, 0x9A, 0x03};
    for (int i = 0; i < 44; ++i) EXPECT_EQ(h[i], expected[i]) << "byte " << i;
}

// Each test gets its own scratch folder; write puts raw bytes at path, so the load tests can feed
// files that are not proper WAVs.
class WavFiles : public MusicTest {
protected:
    const ScratchDir folder;
    const std::string path = folder.file("song.wav");
    void write(const std::vector<uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
};

TEST_F(WavFiles, SaveWritesHeaderAndSamplesThenLoadReadsThemBack) {
    std::vector<int16_t>& pcm = music_pcm();
    // 480 samples are 240 stereo frames, so saving 240 frames writes 960 data bytes after the
    // header.
    for (int i = 0; i < 480; ++i) pcm[i] = static_cast<int16_t>(i * 67 - 16000);
    std::string error;
    ASSERT_TRUE(music_save_wav(path, 240, error)) << error;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(file.size(), 44u + 960);
    const auto header = wav_header(960);
    EXPECT_TRUE(std::equal(header.begin(), header.end(), file.begin()));
    // Samples are stored little-endian: the first sample, -16000, has its low byte at offset 44
    // and its high byte at 45.
    EXPECT_EQ(file[44], static_cast<uint8_t>(-16000 & 0xFF));
    EXPECT_EQ(file[45], static_cast<uint8_t>((-16000 >> 8) & 0xFF));

    // Filling with 7 first shows that the load overwrites every sample: the saved ones come back,
    // and pcm[480], past the file's data, returns to 0.
    std::fill(pcm.begin(), pcm.end(), int16_t{7});
    ASSERT_TRUE(music_load_wav(path, error)) << error;
    for (int i = 0; i < 480; ++i) ASSERT_EQ(pcm[i], static_cast<int16_t>(i * 67 - 16000));
    EXPECT_EQ(pcm[480], 0);
}

TEST_F(WavFiles, ShortFilesFillTheirBytesAndLeaveTheRestSilent) {
    std::vector<uint8_t> bytes(1000);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    write(bytes);
    std::string error;
    ASSERT_TRUE(music_load_wav(path, error)) << error;
    const auto* raw = reinterpret_cast<const uint8_t*>(music_pcm().data());
    // The first 44 bytes are skipped as the header whatever they hold, and the remaining 956 land
    // byte for byte in the buffer.
    for (int i = 0; i < 956; ++i) ASSERT_EQ(raw[i], bytes[44 + i]) << i;
    for (int i = 956; i < 4000; ++i) ASSERT_EQ(raw[i], 0) << i;

    write(std::vector<uint8_t>(20, 0xFF));  // shorter than the header
    // A file shorter than the header still loads, giving no samples and a silent buffer.
    ASSERT_TRUE(music_load_wav(path, error)) << error;
    EXPECT_EQ(music_pcm()[0], 0);
}

TEST_F(WavFiles, AFileThatCannotBeReadLeavesTheSongSilentAndSaysWhy) {
    const std::string directory = path + ".folder";
    ASSERT_TRUE(std::filesystem::create_directory(directory));
    struct Case { std::string path, reason; };
    const Case cases[] = {{path + ".missing", "No such file"}, {directory, "Is a directory"}};
    for (const Case& c : cases) {
        // Filling with 5 before each case means that a zero, checked every 4099 samples
        // afterwards, proves the failed load cleared the buffer.
        std::fill(music_pcm().begin(), music_pcm().end(), int16_t{5});
        std::string error;
        EXPECT_FALSE(music_load_wav(c.path, error)) << c.path;
        EXPECT_NE(error.find("'" + c.path + "' cannot be read"), std::string::npos) << error;
        // The message quotes the path and also carries the system's reason.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        for (size_t i = 0; i < music_pcm().size(); i += 4099) ASSERT_EQ(music_pcm()[i], 0);
    }
    std::filesystem::remove(directory);
}

TEST_F(WavFiles, WholeSongFileSize) {
    std::string error;
    ASSERT_TRUE(music_save_wav(path, kSongFrames, error)) << error;
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    EXPECT_EQ(static_cast<long long>(in.tellg()), 60457004LL);
}

TEST_F(WavFiles, UnwritablePathFails) {
    std::string error;
    // Parent folders are not created, so a path through missing folders fails.
    EXPECT_FALSE(music_save_wav(folder.file("no/such/dir/song.wav"), 10, error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

// The synthesizer's output of a song's first `blocks` blocks (a whole number of ticks), as
// the song renderer drives it, before 16-bit samples round most one-ulp differences away.
std::vector<float> synth_output(const SongData& song, int32_t blocks, WorkerPair* helper) {
    sequencer_reset(song);
    synth_init();
    std::vector<float> out(static_cast<size_t>(blocks) * 2 * kBlockFrames);
    // One sequencer tick runs before each group of kBlocksPerTick blocks, so note events land on
    // tick boundaries, as OneTickPerSixteenBlocks expects.
    for (int32_t i = 0; i < blocks; i += kBlocksPerTick) {
        sequencer_tick();
        synth_render_blocks(out.data() + static_cast<size_t>(i) * 2 * kBlockFrames, kBlocksPerTick, helper);
    }
    return out;
}

}  // namespace

// Two threads share each block's voices yet every sample equals one thread's, bit for bit
// in the synthesizer's output (a sum in another order differs there) and in the song's
// samples: the dense song keeps up to 32 voices of every unit kind sounding, noise and
// echoes included; the program's song mixes instruments of different unit kinds, which
// the threads share out by kind.
TEST_F(Render, TwoThreadsRenderTheSameSamplesAsOne) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int32_t blocks;
    };
    // The span is copied into a vector so that both cases hold their bytes the same way.
    const std::vector<uint8_t> embedded(embedded_song().begin(), embedded_song().end());
    // For the dense song, 16 × 60 blocks are 60 ticks at 16 blocks per tick.
    for (const Case& c : {Case{"dense", dense::dense_song(60), 16 * 60}, Case{"program's song", embedded, 4000}}) {
        std::string error;
        const SongData song = *SongData::parse(c.bytes, error);
        music_render_song(song, nullptr, c.blocks, 1);
        const std::vector<int16_t> one(music_pcm().begin(), music_pcm().begin() + c.blocks * 240);
        int loud = 0;
        for (int16_t s : one) loud += std::abs(s) > 1000;
        // More than 10000 loud samples guard against comparing two silent renders.
        EXPECT_GT(loud, 10000) << c.name;
        music_render_song(song, nullptr, c.blocks, 2);
        const std::vector<int16_t> two(music_pcm().begin(), music_pcm().begin() + c.blocks * 240);
        EXPECT_TRUE(one == two) << c.name;
        WorkerPair helper;
        const std::vector<float> alone = synth_output(song, c.blocks, nullptr);
        const std::vector<float> shared = synth_output(song, c.blocks, &helper);
        // memcmp compares bits, so a one-ulp float difference that 16-bit rounding would hide
        // still fails.
        EXPECT_EQ(std::memcmp(alone.data(), shared.data(), alone.size() * sizeof(float)), 0) << c.name;
    }
}
