// Packed executables: the start-up unpacks the program behind it and runs it with the same
// arguments, and the decoder refuses damaged data without reading or writing outside it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "export/lzma_decode.h"
#include "export/pack_executable.h"
#include "export/packed_layout.h"
#include "export/x86_filter.h"
#include "support/disk_full.h"
#include "support/run_cli.h"

namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_program(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    chmod(path.c_str(), 0755);
}

struct Packing : ::testing::Test {
    ScratchDir dir;
    const std::vector<uint8_t> startup = file_bytes(std::string(CORVANE_BINARY_DIR) + "/player-kit/corvane-unpack-stub");
    const std::vector<uint8_t> shell = file_bytes("/bin/sh");

    std::vector<uint8_t> pack(const std::vector<uint8_t>& program, PackedSizes& sizes) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(pack_executable(startup, program, out, sizes, error)) << error;
        return out;
    }
};

TEST_F(Packing, ThePackedProgramRunsWithItsArgumentsAndExitStatus) {
    ASSERT_FALSE(startup.empty());
    ASSERT_FALSE(shell.empty());
    PackedSizes sizes;
    const std::vector<uint8_t> packed = pack(shell, sizes);
    EXPECT_EQ(sizes.startup, startup.size());
    EXPECT_EQ(sizes.unpacked, shell.size());
    EXPECT_LT(sizes.packed, shell.size());
    EXPECT_EQ(sizes.total, packed.size());
    PackedTrailer trailer;
    std::memcpy(&trailer, packed.data() + packed.size() - sizeof trailer, sizeof trailer);
    EXPECT_EQ(trailer.filter, kPackedX86);  // machine code packs smaller with the branch filter
    write_program(dir.file("sh"), packed);
    std::string out;
    EXPECT_EQ(run_command(dir.file("sh") + " -c 'echo \"$0|$1|$PACKED_TEST\"; exit 3' zero 'one two'", out), 3);
    EXPECT_EQ(out, "zero|one two|\n");
    EXPECT_EQ(run_command("PACKED_TEST=env " + dir.file("sh") + " -c 'echo $PACKED_TEST'", out), 0);
    EXPECT_EQ(out, "env\n");
    EXPECT_EQ(dir.entries(), 1u);  // it unpacked into memory, not beside itself
}

TEST_F(Packing, ADamagedFileSaysSoInsteadOfRunning) {
    PackedSizes sizes;
    const std::vector<uint8_t> packed = pack(shell, sizes);
    PackedTrailer trailer;
    std::memcpy(&trailer, packed.data() + packed.size() - sizeof trailer, sizeof trailer);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    const Case cases[] = {
        {"no trailer", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }, "no packed program in this file"},
        {"sizes beyond the file",
         [&](std::vector<uint8_t>& b) {
             PackedTrailer t = trailer;
             t.packed_size = uint32_t(b.size());
             std::memcpy(b.data() + b.size() - sizeof t, &t, sizeof t);
         },
         "no packed program in this file"},
        {"a program larger than any packed",
         [&](std::vector<uint8_t>& b) {
             PackedTrailer t = trailer;
             t.unpacked_size = 0xFFFFFFF0u;
             std::memcpy(b.data() + b.size() - sizeof t, &t, sizeof t);
         },
         "no packed program in this file"},
        {"a filter the start-up does not know",
         [&](std::vector<uint8_t>& b) {
             PackedTrailer t = trailer;
             t.filter = 7;
             std::memcpy(b.data() + b.size() - sizeof t, &t, sizeof t);
         },
         "damaged"},
        {"the first compressed byte", [&](std::vector<uint8_t>& b) { b[sizes.startup] ^= 0xFF; }, "damaged"},
        {"a compressed byte in the middle", [&](std::vector<uint8_t>& b) { b[sizes.startup + sizes.packed / 2] ^= 0x10; },
         "damaged"},
        {"the check", [](std::vector<uint8_t>& b) { b[b.size() - sizeof(PackedTrailer) + offsetof(PackedTrailer, check)] ^= 1; }, "damaged"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = packed;
        c.damage(bad);
        write_program(dir.file("bad"), bad);
        std::string out;
        EXPECT_EQ(run_command(dir.file("bad") + " -c 'echo ran'", out), 127) << c.what;
        EXPECT_EQ(out, std::string("packed program: ") + c.message + "\n") << c.what;
    }
}

TEST(LzmaDecode, DamagedDataEndsInRefusalNotInStrayAccess) {
    std::vector<uint8_t> program(20000);
    std::mt19937 random(7);
    for (size_t i = 0; i < program.size(); ++i) program[i] = uint8_t(i % 251 < 120 ? random() % 4 : i * 7);
    std::vector<uint8_t> packed;
    PackedSizes sizes;
    std::string error;
    ASSERT_TRUE(pack_executable({}, program, packed, sizes, error)) << error;
    PackedTrailer t;
    std::memcpy(&t, packed.data() + packed.size() - sizeof t, sizeof t);
    const LzmaProps props{t.lc, t.lp, t.pb};
    std::vector<uint16_t> scratch(lzma_decode_scratch_words(props));
    const std::vector<uint8_t> stream(packed.begin(), packed.begin() + t.packed_size);
    std::vector<uint8_t> out(program.size());
    ASSERT_EQ(lzma_decode(props, stream.data(), stream.size(), out.data(), out.size(), scratch.data()), 1);
    if (t.filter == kPackedX86) x86_filter_decode(out.data(), out.size());
    EXPECT_EQ(out, program);
    // Cut short (the coder's last bytes may not be needed), or with bytes changed (exact
    // sizes: stray reads or writes show under ASan).
    for (size_t keep : {size_t(0), size_t(4), stream.size() / 2}) {
        std::vector<uint8_t> cut(stream.begin(), stream.begin() + std::ptrdiff_t(keep));
        EXPECT_EQ(lzma_decode(props, cut.data(), cut.size(), out.data(), out.size(), scratch.data()), 0) << keep;
    }
    int caught = 0;  // refused, or decoded to other bytes (which the program's check catches)
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> bad = stream;
        bad[1 + random() % (bad.size() - 1)] ^= uint8_t(1 + random() % 255);
        std::vector<uint8_t> exact(program.size());
        const int decoded = lzma_decode(props, bad.data(), bad.size(), exact.data(), exact.size(), scratch.data());
        if (decoded && t.filter == kPackedX86) x86_filter_decode(exact.data(), exact.size());
        caught += !decoded || exact != program;
    }
    EXPECT_GT(caught, 190);  // the last few bytes of the stream may not matter
    // Settings outside the coder's range.
    EXPECT_EQ(lzma_decode({9, 0, 0}, stream.data(), stream.size(), out.data(), out.size(), scratch.data()), 0);
}

TEST(PackExecutable, AnEmptyProgramIsRefused) {
    std::vector<uint8_t> out;
    PackedSizes sizes;
    std::string error;
    EXPECT_FALSE(pack_executable({1, 2, 3}, {}, out, sizes, error));
    EXPECT_NE(error.find("empty"), std::string::npos) << error;
}

}  // namespace
