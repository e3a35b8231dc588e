/*
 * Tests atomic writes. A target file is replaced only after the new contents are complete. Any
 * failure keeps the old file and leaves no temporary behind, and the error names the path and the
 * system's reason. Targets that are not regular files are written in place or refused, and links
 * are written through. A writer clears stale temporaries left in a folder. A Batch holds several
 * files back until commit, then applies them all together.
 */
#include "platform/file/atomic_file.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <cstring>
#include <filesystem>

#include <string>
#include <vector>

#include "../../support/disk_full.h"

namespace {

std::span<const uint8_t> as_bytes(const std::string& text) {
    // A view over the string's bytes with no copy. It is valid only while the string lives; in
    // these calls that is the full expression that makes the write.
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(AtomicFile, WritesNewFileAndReplacesOldOneKeepingItsMode) {
    ScratchDir dir;
    const std::string path = dir.file("a.bin");
    std::string error;
    ASSERT_TRUE(atomic_file::write_bytes(path, as_bytes("first"), error)) << error;
    EXPECT_EQ(read_file(path), "first");

    // The replacement must keep the mode set here on the old file, not take a default one.
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(atomic_file::write_bytes(path, as_bytes("second, longer"), error)) << error;
    EXPECT_EQ(read_file(path), "second, longer");
    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(dir.entries(), 1u);  // no temporary file left behind
}

// Every way a write can fail leaves the old file as it was and no temporary file behind.
TEST(AtomicFile, FailedWriteLeavesOldFileUntouched) {
    // 256 KiB, far past the 4096-byte limit, so the failure comes during the writes themselves.
    const std::string big(256 * 1024, 'x');
    struct Case {
        const char* what;
        const char* reason;  // expected in the message
        std::function<bool(const std::string& path, std::string& error)> write;
    };
    const std::vector<Case> cases = {
        {"disk full while writing", "File too large",
         [&](const std::string& path, std::string& error) {
             DiskFull full(4096);
             return atomic_file::write_bytes(path, as_bytes(big), error);
         }},
        {"disk full at the final flush", "File too large",
         [&](const std::string& path, std::string& error) {
             // This text fits in the stream's buffer, so the failure can only surface when the
             // buffer is flushed.
             DiskFull full(16);
             return atomic_file::write_bytes(path, as_bytes("a few hundred bytes, all in the stream buffer, "
                                                            "reach the disk only at the flush"), error);
         }},
        {"writer gives up", "could not be produced",
         [](const std::string& path, std::string& error) {
             // The callback writes some bytes and then returns false, which must still count as a
             // failed write.
             return atomic_file::write(path, [](std::FILE* f) { std::fputs("half", f); return false; }, error);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        const std::string path = dir.file("song.wav");
        write_plain_file(path, "the old contents");
        std::string error;
        EXPECT_FALSE(c.write(path, error));
        EXPECT_NE(error.find("cannot write '" + path + "'"), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(read_file(path), "the old contents");
        // One entry: the old file, with no temporary beside it.
        EXPECT_EQ(dir.entries(), 1u);
    }
}

TEST(AtomicFile, ReportsMissingFolderAndDirectoryTarget) {
    ScratchDir dir;
    std::string error;
    EXPECT_FALSE(atomic_file::write_bytes(dir.file("no/such/dir/a.png"), as_bytes("x"), error));
    EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;

    const std::string folder = dir.file("taken");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(atomic_file::write_bytes(folder, as_bytes("x"), error));
    EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    // The refused directory target must still be a directory afterwards.
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_EQ(dir.entries(), 1u);
}

// A path that is not a regular file is never replaced: a device or a FIFO with a reader
// takes the bytes, a FIFO without one and a socket are refused. A link is written through.
TEST(AtomicFile, WritesIntoDevicesAndThroughLinksWithoutReplacingThem) {
    ScratchDir dir;
    std::string error;
    const std::string null_link = dir.file("nulldev");
    ASSERT_EQ(symlink("/dev/null", null_link.c_str()), 0);
    EXPECT_TRUE(atomic_file::write_bytes(null_link, as_bytes("discarded"), error)) << error;
    struct stat st{};
    // Writing through the link must leave /dev/null a character device, not replace it with a
    // regular file.
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // With no reader, the FIFO fails at once with ENXIO instead of blocking the write.
    EXPECT_FALSE(atomic_file::write_bytes(fifo, as_bytes("nobody reads"), error));  // and does not wait
    EXPECT_NE(error.find("No such device or address"), std::string::npos) << error;
    // Opening the read end without blocking gives the FIFO a reader, so the next write goes
    // through.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_TRUE(atomic_file::write_bytes(fifo, as_bytes("through the pipe"), error)) << error;
    char buf[64];
    const ssize_t n = read(reader, buf, sizeof buf);
    close(reader);
    EXPECT_EQ(std::string(buf, size_t(std::max<ssize_t>(n, 0))), "through the pipe");
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const std::string socket_path = dir.file("sock");
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The copy is bounded one byte short, so the zero-initialised address keeps its terminator.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(atomic_file::write_bytes(socket_path, as_bytes("x"), error));
    EXPECT_NE(error.find("cannot write '" + socket_path + "'"), std::string::npos) << error;
    ASSERT_EQ(lstat(socket_path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    close(sock);

    // Links, also one whose target does not exist yet, and one to a link.
    const std::string real = dir.file("real.png"), link = dir.file("link.png"), chain = dir.file("chain.png");
    // A relative target resolves in the link's folder, and real.png does not exist yet.
    ASSERT_EQ(symlink("real.png", link.c_str()), 0);
    ASSERT_EQ(symlink(link.c_str(), chain.c_str()), 0);
    EXPECT_TRUE(atomic_file::write_bytes(link, as_bytes("new target"), error)) << error;
    EXPECT_EQ(read_file(real), "new target");
    EXPECT_TRUE(atomic_file::write_bytes(chain, as_bytes("second"), error)) << error;
    EXPECT_EQ(read_file(real), "second");
    for (const std::string& l : {link, chain}) EXPECT_TRUE(std::filesystem::is_symlink(l)) << l;
    EXPECT_EQ(dir.entries(), 6u);  // nulldev, fifo, sock, real, link, chain: no temporary left
}

// A process number that was in use and is not any more.
pid_t ended_process() {
    // The child exits at once and is reaped, so its number names no running process.
    const pid_t child = fork();
    if (child == 0) _exit(0);
    waitpid(child, nullptr, 0);
    return child;
}

TEST(AtomicFile, TheFirstWriteIntoAFolderRemovesStaleTemporaries) {
    ScratchDir dir;
    // The parent of the test process is certain to be running.
    const std::string dead = std::to_string(ended_process()), alive = std::to_string(getppid());
    struct Case {
        std::string name;
        bool old;
        bool removed;
    };
    const Case cases[] = {
        {".corvane-" + dead + "-3.tmp", true, true},
        {".corvane-" + dead + "-4.tmp", false, false},  // younger than a minute: may be in use
        {".corvane-" + alive + "-5.tmp", true, false},  // its writer still runs
        {".corvane-" + dead + "-6.txt", true, false},   // not of our naming
        {"corvane-" + dead + "-7.tmp", true, false},
    };
    for (const Case& c : cases) {
        write_plain_file(dir.file(c.name), "left over");
        if (!c.old) continue;
        // Two minutes back puts the file past the one-minute age limit.
        const utimbuf two_minutes_ago{time(nullptr) - 120, time(nullptr) - 120};
        ASSERT_EQ(utime(dir.file(c.name).c_str(), &two_minutes_ago), 0);
    }
    std::string error;
    // This first write into the folder is what triggers the cleanup.
    ASSERT_TRUE(atomic_file::write_bytes(dir.file("work.opg"), as_bytes("saved"), error)) << error;
    for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(dir.file(c.name)), !c.removed) << c.name;
}

// A batch replaces its files together, or none of them.
TEST(AtomicFile, ABatchReplacesAllItsFilesOrNone) {
    ScratchDir dir;
    const std::string a = dir.file("export.inc"), b = dir.file("test.exp"), taken = dir.file("taken");
    write_plain_file(a, "old a");
    std::filesystem::create_directory(taken);
    std::string error;
    {
        atomic_file::Batch batch;
        EXPECT_TRUE(batch.add(a, as_bytes("new a"), error)) << error;
        EXPECT_FALSE(batch.add(taken, as_bytes("x"), error));
        EXPECT_NE(error.find("Is a directory"), std::string::npos) << error;
    }  // given up: nothing renamed, nothing left behind
    EXPECT_EQ(read_file(a), "old a");
    // a and the directory only; the discarded batch left no temporaries behind.
    EXPECT_EQ(dir.entries(), 2u);
    {
        atomic_file::Batch batch;
        ASSERT_TRUE(batch.add(a, as_bytes("new a"), error)) << error;
        {
            DiskFull full(4096);
            // A failed add does not spoil the batch: b is added again below, and the commit
            // applies both files.
            EXPECT_FALSE(batch.add(b, as_bytes(std::string(64 * 1024, 'x')), error));
        }
        EXPECT_EQ(read_file(a), "old a");  // not before the commit
        ASSERT_TRUE(batch.add(b, as_bytes("new b"), error)) << error;
        EXPECT_EQ(read_file(a), "old a");
        ASSERT_TRUE(batch.commit(error)) << error;
    }
    EXPECT_EQ(read_file(a), "new a");
    EXPECT_EQ(read_file(b), "new b");
    // a, b and the directory.
    EXPECT_EQ(dir.entries(), 3u);
}

}  // namespace
