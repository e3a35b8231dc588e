/*
 * Reads a whole regular file into memory under a byte limit, reporting each failure as one line
 * naming the file's kind and path.
 */
#include "platform/file/read_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace read_file {
namespace {

std::string too_large(const std::string& named, size_t limit) {
    return named + " is larger than " + std::to_string(limit) + " bytes";
}

}  // namespace

bool read_all(const std::string& path, const char* kind, size_t limit, std::vector<uint8_t>& bytes,
              std::string& error) {
    // bytes is emptied at the start and again on failure, so it never holds partial contents.
    bytes.clear();
    const std::string named = std::string(kind) + " '" + path + "'";
    // Non-blocking, so that opening a FIFO without a writer returns at once.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open " + named + ": " + std::strerror(errno);
        return false;
    }
    struct stat st{};
    // The type and size checks use the opened descriptor, so they describe the same file that is
    // then read.
    bool ok = fstat(fd, &st) == 0;
    if (!ok) error = "cannot read " + named + ": " + std::strerror(errno);
    else if (!S_ISREG(st.st_mode)) ok = false, error = named + " is not a regular file";
    else if (static_cast<uint64_t>(st.st_size) > limit) ok = false, error = too_large(named, limit);
    // Reserving st_size avoids regrowth for a file that keeps its size while being read.
    if (ok) bytes.reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    while (ok) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got == 0) break;
        if (got < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR) continue;
            ok = false, error = "cannot read " + named + ": " + std::strerror(errno);
        } else if (bytes.size() + static_cast<size_t>(got) > limit) {
            ok = false, error = too_large(named, limit);  // it grew while we read
        } else {
            bytes.insert(bytes.end(), chunk, chunk + got);
        }
    }
    // The descriptor is closed on every path, including the type and size refusals.
    close(fd);
    if (!ok) bytes.clear();
    return ok;
}

}  // namespace read_file
