// Packed executables, by either method: the start-up unpacks the program behind it and
// runs it with the same arguments, and the decoders refuse damaged data without reading or
// writing outside it.
#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>

#include "export/context_mixing.h"
#include "export/lzma_decode.h"
#include "export/pack_executable.h"
#include "export/packed_layout.h"
#include "export/x86_filter.h"
#include "support/disk_full.h"
#include "support/run_cli.h"

namespace {

// Reads a whole file; a missing file gives an empty vector, which the tests check on startup and
// shell before packing.
std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The file is marked 0755 so run_command can launch it as a program.
void write_program(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    chmod(path.c_str(), 0755);
}

// The trailer is the last sizeof(PackedTrailer) bytes of a packed file, copied out with memcpy;
// the file must be at least that long.
PackedTrailer trailer_of(const std::vector<uint8_t>& packed) {
    PackedTrailer t;
    std::memcpy(&t, packed.data() + packed.size() - sizeof t, sizeof t);
    return t;
}

// Every TEST_P runs once per method; startup is the build's start-up program for that method, and
// /bin/sh is the program packed and then run.
struct Packing : ::testing::TestWithParam<PackMethod> {
    ScratchDir dir;
    const std::vector<uint8_t> startup =
        file_bytes(std::string(CORVANE_BINARY_DIR) + "/player-kit/" + startup_program_name(GetParam()));
    const std::vector<uint8_t> shell = file_bytes("/bin/sh");

    // A failed pack is recorded as a test failure with its error text, and whatever ended up in
    // out is still returned.
    std::vector<uint8_t> pack(const std::vector<uint8_t>& program, PackedSizes& sizes) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(pack_executable(startup, program, GetParam(), out, sizes, error)) << error;
        return out;
    }
};

// The name function turns each method into the test instance name Lzma or ContextMixing.
INSTANTIATE_TEST_SUITE_P(Methods, Packing, ::testing::Values(PackMethod::Lzma, PackMethod::ContextMixing),
                         [](const auto& info) { return info.param == PackMethod::Lzma ? "Lzma" : "ContextMixing"; });

TEST_P(Packing, ThePackedProgramRunsWithItsArgumentsAndExitStatus) {
    ASSERT_FALSE(startup.empty());
    ASSERT_FALSE(shell.empty());
    PackedSizes sizes;
    const std::vector<uint8_t> packed = pack(shell, sizes);
    // unpacked is the input's size, packed the compressed part's, and total the whole file's,
    // start-up and trailer included.
    EXPECT_EQ(sizes.unpacked, shell.size());
    EXPECT_LT(sizes.packed, shell.size());
    EXPECT_EQ(sizes.total, packed.size());
    const PackedTrailer trailer = trailer_of(packed);
    EXPECT_EQ(trailer.filter, kPackedX86);  // machine code packs smaller with the branch filter
    EXPECT_EQ(trailer.method, GetParam() == PackMethod::Lzma ? kPackedLzma : kPackedContextMixing);
    // The start-up goes in without the section headers it does not run by.
    Elf64_Ehdr header;
    // The packed file starts with the start-up's ELF header, and its section header offset and
    // count are zero, which matches sizes.startup being smaller than the start-up file.
    std::memcpy(&header, packed.data(), sizeof header);
    EXPECT_LT(sizes.startup, startup.size());
    EXPECT_EQ(header.e_shoff, 0u);
    EXPECT_EQ(header.e_shnum, 0u);
    write_program(dir.file("sh"), packed);
    std::string out;
    // With -c, $0 and $1 come from the arguments after the script, so "zero|one two|" shows both
    // passed through unchanged, space included, PACKED_TEST empty because unset, and exit status 3
    // returned.
    EXPECT_EQ(run_command(dir.file("sh") + " -c 'echo \"$0|$1|$PACKED_TEST\"; exit 3' zero 'one two'", out), 3);
    EXPECT_EQ(out, "zero|one two|\n");
    // A variable set in the caller's environment reaches the unpacked shell.
    EXPECT_EQ(run_command("PACKED_TEST=env " + dir.file("sh") + " -c 'echo $PACKED_TEST'", out), 0);
    EXPECT_EQ(out, "env\n");
    // Only the packed "sh" is in the scratch folder after both runs.
    EXPECT_EQ(dir.entries(), 1u);  // it unpacked into memory, not beside itself
}

TEST_P(Packing, ADamagedFileSaysSoInsteadOfRunning) {
    PackedSizes sizes;
    const std::vector<uint8_t> packed = pack(shell, sizes);
    const PackedTrailer trailer = trailer_of(packed);
    // with_trailer builds a damage function that copies the original trailer, changes one field
    // and writes it back over the file's last bytes; trailer is captured by value, so every case
    // starts from the undamaged trailer.
    const auto with_trailer = [&](std::function<void(PackedTrailer&)> change) {
        return [trailer, change](std::vector<uint8_t>& b) {
            PackedTrailer t = trailer;
            change(t);
            std::memcpy(b.data() + b.size() - sizeof t, &t, sizeof t);
        };
    };
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // Wrong trailer sizes, a wrong version or a missing trailer end in "no packed program in this
    // file"; a wrong filter, method, compressed byte or check ends in "damaged".
    const Case cases[] = {
        {"no trailer", [](std::vector<uint8_t>& b) { b.resize(b.size() - 4); }, "no packed program in this file"},
        {"sizes beyond the file", with_trailer([&](PackedTrailer& t) { t.packed_size = uint32_t(packed.size()); }),
         "no packed program in this file"},
        {"a program larger than any packed", with_trailer([](PackedTrailer& t) { t.unpacked_size = 0xFFFFFFF0u; }),
         "no packed program in this file"},
        {"an older layout", with_trailer([](PackedTrailer& t) { t.version = 2; }), "no packed program in this file"},
        {"a filter the start-up does not know", with_trailer([](PackedTrailer& t) { t.filter = 7; }), "damaged"},
        {"the other method", with_trailer([](PackedTrailer& t) { t.method ^= 1; }), "damaged"},
        {"the first compressed byte", [&](std::vector<uint8_t>& b) { b[sizes.startup] ^= 0xFF; }, "damaged"},
        {"a compressed byte in the middle", [&](std::vector<uint8_t>& b) { b[sizes.startup + sizes.packed / 2] ^= 0x10; },
         "damaged"},
        {"the compressed end cut off",
         [&](std::vector<uint8_t>& b) {
             // Removes the second half of the compressed bytes: with packed 1001, bytes 500 to
             // 1000 go and packed_size drops by 1001 − 500 = 501, so the trailer agrees with the
             // shorter file and only the data runs short.
             b.erase(b.begin() + std::ptrdiff_t(sizes.startup + sizes.packed / 2),
                     b.begin() + std::ptrdiff_t(sizes.startup + sizes.packed));
             // with_trailer returns a function, called here at once on the cut bytes.
             with_trailer([&](PackedTrailer& t) { t.packed_size -= uint32_t(sizes.packed - sizes.packed / 2); })(b);
         },
         "damaged"},
        {"the check", [](std::vector<uint8_t>& b) { b[b.size() - sizeof(PackedTrailer) + offsetof(PackedTrailer, check)] ^= 1; }, "damaged"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = packed;
        c.damage(bad);
        write_program(dir.file("bad"), bad);
        std::string out;
        // Every damaged file must exit with 127 and print its message instead of running the
        // shell's echo.
        EXPECT_EQ(run_command(dir.file("bad") + " -c 'echo ran'", out), 127) << c.what;
        EXPECT_EQ(out, std::string("packed program: ") + c.message + "\n") << c.what;
    }
}

TEST(LzmaDecode, DamagedDataEndsInRefusalNotInStrayAccess) {
    std::vector<uint8_t> program(20000);
    std::mt19937 random(7);
    // Where i % 251 < 120 a byte is random in 0..3, elsewhere it is i * 7 cut to a byte, e.g. i =
    // 130 gives 130 * 7 = 910, which is 142.
    for (size_t i = 0; i < program.size(); ++i) program[i] = uint8_t(i % 251 < 120 ? random() % 4 : i * 7);
    std::vector<uint8_t> packed;
    PackedSizes sizes;
    std::string error;
    // Packed with an empty start-up, so the compressed stream starts at byte 0 and runs for the
    // trailer's packed_size bytes.
    ASSERT_TRUE(pack_executable({}, program, PackMethod::Lzma, packed, sizes, error)) << error;
    const PackedTrailer t = trailer_of(packed);
    const LzmaProps props{t.lc, t.lp, t.pb};
    // The decoder's working memory is sized from the same lc, lp, pb the trailer records.
    std::vector<uint16_t> scratch(lzma_decode_scratch_words(props));
    const std::vector<uint8_t> stream(packed.begin(), packed.begin() + t.packed_size);
    std::vector<uint8_t> out(program.size());
    // lzma_decode returns 1 on success; the branch filter is undone afterwards only when the
    // trailer says it was applied.
    ASSERT_EQ(lzma_decode(props, stream.data(), stream.size(), out.data(), out.size(), scratch.data()), 1);
    if (t.filter == kPackedX86) x86_filter_decode(out.data(), out.size());
    EXPECT_EQ(out, program);
    // Cut short (the coder's last bytes may not be needed), or with bytes changed (exact
    // sizes: stray reads or writes show under ASan).
    for (size_t keep : {size_t(0), size_t(4), stream.size() / 2}) {
        // Each shortened stream must decode to 0, into an output of exactly the program's size.
        std::vector<uint8_t> cut(stream.begin(), stream.begin() + std::ptrdiff_t(keep));
        EXPECT_EQ(lzma_decode(props, cut.data(), cut.size(), out.data(), out.size(), scratch.data()), 0) << keep;
    }
    int caught = 0;  // refused, or decoded to other bytes (which the program's check catches)
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<uint8_t> bad = stream;
        // Byte 0 is never changed; the position is 1..size−1 and the xor value 1..255, so the
        // chosen byte always differs.
        bad[1 + random() % (bad.size() - 1)] ^= uint8_t(1 + random() % 255);
        std::vector<uint8_t> exact(program.size());
        const int decoded = lzma_decode(props, bad.data(), bad.size(), exact.data(), exact.size(), scratch.data());
        if (decoded && t.filter == kPackedX86) x86_filter_decode(exact.data(), exact.size());
        // A trial counts when the decoder refuses or its output, after the filter, differs from
        // the program.
        caught += !decoded || exact != program;
    }
    EXPECT_GT(caught, 190);  // the last few bytes of the stream may not matter
    // Settings outside the coder's range.
    EXPECT_EQ(lzma_decode({9, 0, 0}, stream.data(), stream.size(), out.data(), out.size(), scratch.data()), 0);
}

// Both methods must refuse an empty program even with a non-empty start-up, naming the problem
// with "empty".
TEST(PackExecutable, AnEmptyProgramIsRefused) {
    std::vector<uint8_t> out;
    PackedSizes sizes;
    std::string error;
    for (PackMethod method : {PackMethod::Lzma, PackMethod::ContextMixing}) {
        EXPECT_FALSE(pack_executable({1, 2, 3}, {}, method, out, sizes, error));
        EXPECT_NE(error.find("empty"), std::string::npos) << error;
    }
}

// The context-mixing coder: what it packs unpacks to the same bytes, whatever they are.
TEST(ContextMixing, UnpacksToWhatItPacked) {
    std::mt19937 random(11);
    std::vector<uint8_t> noise(5000), runs, text;
    for (uint8_t& b : noise) b = uint8_t(random());
    // runs holds 300 runs of length 1 + i % 97, of 0xFF when i % 3 == 0 and 0 otherwise; i = 3
    // adds four 0xFF bytes.
    for (int i = 0; i < 300; ++i) runs.insert(runs.end(), size_t(1 + i % 97), uint8_t(i % 3 ? 0 : 0xFF));
    // 400 copies of "abra" and a digit cycling 0..9 give 2000 bytes of text.
    for (int i = 0; i < 400; ++i) text.insert(text.end(), {'a', 'b', 'r', 'a', uint8_t('0' + i % 10)});
    // A long repeat that breaks once in every copy: the match's byte is refused, then coded.
    std::vector<uint8_t> broken;
    // Thirty copies of the first 200 noise bytes, each with one byte among its last 150 flipped by
    // 0x40.
    for (int copy = 0; copy < 30; ++copy) {
        broken.insert(broken.end(), noise.begin(), noise.begin() + 200);
        // size − 1 − random % 150 picks a byte in the copy just added, never in an earlier one.
        broken[broken.size() - 1 - random() % 150] ^= 0x40;
    }
    const std::vector<uint8_t> elf = file_bytes("/bin/sh");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t most;  // packed bytes at most: the coder must be worth having
    };
    // most bounds each result: 4 bytes for nothing, 5 for one byte, 5000 + 100 for 5000 bytes of
    // noise, and a twentieth for runs and text.
    const Case cases[] = {
        {"nothing", {}, 4},
        {"one byte", {0x5A}, 5},
        {"noise", noise, noise.size() + noise.size() / 50},
        {"runs", runs, runs.size() / 20},
        {"text", text, text.size() / 20},
        {"a repeat that breaks", broken, broken.size() / 8},
        {"a program", elf, elf.size() / 2},
    };
    // The scratch is held in 64-bit words, rounded up: (n + 7) / 8 covers all cm_scratch_bytes().
    std::vector<uint64_t> scratch((cm_scratch_bytes() + 7) / 8);
    for (const Case& c : cases) {
        // The output buffer has an eighth more room than the input plus 64 bytes; cm_encode
        // returns the packed length, and 0 when the bytes did not fit.
        std::vector<uint8_t> packed(c.bytes.size() + c.bytes.size() / 8 + 64);
        // The scratch is zeroed before each encode and each decode, so both start from the same
        // state.
        std::fill(scratch.begin(), scratch.end(), 0);
        packed.resize(cm_encode(c.bytes.data(), c.bytes.size(), packed.data(), packed.size(), scratch.data()));
        ASSERT_FALSE(packed.empty()) << c.what;
        EXPECT_LE(packed.size(), c.most) << c.what;
        std::vector<uint8_t> back(c.bytes.size());
        std::fill(scratch.begin(), scratch.end(), 0);
        // cm_decode returns 1 when the bytes come back.
        EXPECT_EQ(cm_decode(packed.data(), packed.size(), back.data(), back.size(), scratch.data()), 1) << c.what;
        EXPECT_EQ(back, c.bytes) << c.what;
    }
    // Too little room for the packed bytes is said, not overrun.
    std::vector<uint8_t> small(100);
    std::fill(scratch.begin(), scratch.end(), 0);
    // 5000 bytes of noise cannot fit in 100, so the encoder must return 0 instead of writing past
    // small.
    EXPECT_EQ(cm_encode(noise.data(), noise.size(), small.data(), small.size(), scratch.data()), 0u);
}

TEST(ContextMixing, DamagedDataEndsInRefusalNotInStrayAccess) {
    const std::vector<uint8_t> program = file_bytes("/bin/sh");
    std::vector<uint64_t> scratch((cm_scratch_bytes() + 7) / 8);
    std::vector<uint8_t> buffer(program.size() + program.size() / 8 + 64);
    const std::vector<uint8_t> stream(
        buffer.begin(),
        buffer.begin() + std::ptrdiff_t(cm_encode(program.data(), program.size(), buffer.data(), buffer.size(), scratch.data())));
    ASSERT_GT(stream.size(), 100u);
    const auto decode = [&](const std::vector<uint8_t>& in, std::vector<uint8_t>& out) {
        std::fill(scratch.begin(), scratch.end(), 0);
        return cm_decode(in.data(), in.size(), out.data(), out.size(), scratch.data());
    };
    // Exact sizes throughout: stray reads or writes show under ASan.
    for (size_t keep : {size_t(0), size_t(3), stream.size() / 2, stream.size() - 1}) {
        // Lengths 0, 3, half and one short of the whole stream must all be refused.
        const std::vector<uint8_t> cut(stream.begin(), stream.begin() + std::ptrdiff_t(keep));
        std::vector<uint8_t> out(program.size());
        EXPECT_EQ(decode(cut, out), 0) << keep;
    }
    std::mt19937 random(5);
    for (int trial = 0; trial < 4; ++trial) {
        std::vector<uint8_t> bad = stream;
        // Unlike the LZMA trials, any byte here may change, the first one included.
        bad[random() % bad.size()] ^= uint8_t(1 + random() % 255);
        std::vector<uint8_t> out(program.size());
        EXPECT_TRUE(decode(bad, out) == 0 || out != program) << trial;  // the program's check catches the rest
    }
    // A stream asked for more bytes than were packed runs out instead of going on.
    std::vector<uint8_t> longer(program.size() + 4096);
    // The output asks for 4096 bytes more than were packed; the decoder must return 0 instead of
    // producing them.
    EXPECT_EQ(decode(stream, longer), 0);
}

TEST(X86Filter, DecodingUndoesEncoding) {
    std::mt19937 random(3);
    std::vector<uint8_t> calls(4000);  // dense E8/E9 with near targets, the filter's work
    // Every seventh byte is E8 or E9; the others are 0 two times in three and 0xFF otherwise.
    for (size_t i = 0; i < calls.size(); ++i) calls[i] = i % 7 == 0 ? uint8_t(0xE8 + random() % 2) : uint8_t(random() % 3 ? 0 : 0xFF);
    // The three inputs: the shell, the dense calls, and three bytes starting with E8.
    for (const std::vector<uint8_t>& bytes : {file_bytes("/bin/sh"), calls, std::vector<uint8_t>{0xE8, 1, 2}}) {
        std::vector<uint8_t> filtered = bytes;
        x86_filter_encode(filtered.data(), filtered.size());
        // Only inputs longer than 5 bytes must come out changed by encoding; the three-byte one is
        // checked for the round trip alone.
        if (bytes.size() > 5) {
            EXPECT_NE(filtered, bytes);
        }
        x86_filter_decode(filtered.data(), filtered.size());
        EXPECT_EQ(filtered, bytes);
    }
}

}  // namespace
