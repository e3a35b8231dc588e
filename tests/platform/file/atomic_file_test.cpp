#include "platform/file/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../../support/disk_full.h"

namespace {

std::span<const uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(AtomicFile, WritesNewFileAndReplacesOldOneKeepingItsMode) {
    ScratchDir dir;
    const std::string path = dir.file("a.bin");
    std::string error;
    ASSERT_TRUE(atomic_file::write_bytes(path, as_bytes("first"), &error)) << error;
    EXPECT_EQ(read_file(path), "first");

    chmod(path.c_str(), 0640);
    ASSERT_TRUE(atomic_file::write_bytes(path, as_bytes("second, longer"), &error)) << error;
    EXPECT_EQ(read_file(path), "second, longer");
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), 1u);  // no temporary file left behind
}

// Every way a write can fail leaves the old file as it was and no temporary file behind.
TEST(AtomicFile, FailedWriteLeavesOldFileUntouched) {
    const std::string big(256 * 1024, 'x');
    struct Case {
        const char* what;
        const char* reason;  // expected in the message
        std::function<bool(const std::string& path, std::string* error)> write;
    };
    const std::vector<Case> cases = {
        {"disk full while writing", "File too large",
         [&](const std::string& path, std::string* error) {
             DiskFull full(4096);
             return atomic_file::write_bytes(path, as_bytes(big), error);
         }},
        {"disk full at the final flush", "File too large",
         [&](const std::string& path, std::string* error) {
             DiskFull full(16);
             return atomic_file::write_bytes(path, as_bytes("a few hundred bytes, all in the stream buffer, "
                                                            "reach the disk only at the flush"), error);
         }},
        {"writer gives up", "could not be produced",
         [](const std::string& path, std::string* error) {
             return atomic_file::write(path, [](std::FILE* f) { std::fputs("half", f); return false; }, error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.file("song.wav");
        write_plain_file(path, "the old contents");
        std::string error;
        EXPECT_FALSE(c.write(path, &error));
        EXPECT_NE(error.find("cannot write '" + path + "'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(read_file(path), "the old contents");
        EXPECT_EQ(dir.entries(), 1u);
    }
}

TEST(AtomicFile, ReportsMissingFolderAndDirectoryTarget) {
    ScratchDir dir;
    std::string error;
    EXPECT_FALSE(atomic_file::write_bytes(dir.file("no/such/dir/a.png"), as_bytes("x"), &error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    const std::string folder = dir.file("taken");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(atomic_file::write_bytes(folder, as_bytes("x"), &error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(dir.entries(), 1u);
}

}  // namespace
