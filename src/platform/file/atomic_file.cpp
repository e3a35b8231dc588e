#include "platform/file/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace atomic_file {
namespace {

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A short name of our own in the target's folder, so a long target name cannot make it
// too long; O_EXCL keeps two writers (or two threads) apart.
int create_temp(const std::string& folder, std::string& temp_path) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = folder + "/.corvane-" + std::to_string(getpid()) + "-" +
                    std::to_string(counter.fetch_add(1)) + ".tmp";
        const int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool fail(std::string* error, const std::string& path, int code) {
    if (error)
        *error = "cannot write '" + path + "': " + (code ? std::strerror(code) : "the contents could not be produced");
    return false;
}

// Makes the rename itself durable; a folder that cannot be synced (some file systems
// refuse) does not undo a write that has already landed.
void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace

bool write(const std::string& path, const Writer& writer, std::string* error) {
    const std::string folder = folder_of(path);
    std::string temp_path;
    const int fd = create_temp(folder, temp_path);
    if (fd < 0) return fail(error, path, errno);

    struct stat old{};
    if (stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) fchmod(fd, old.st_mode & 07777);

    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        const int code = errno;
        close(fd);
        unlink(temp_path.c_str());
        return fail(error, path, code);
    }
    errno = 0;
    bool ok = writer(stream);
    int code = ok ? 0 : errno;
    if (ok && (std::fflush(stream) != 0 || std::ferror(stream))) ok = false, code = errno;
    if (ok && fsync(fd) != 0) ok = false, code = errno;
    if (std::fclose(stream) != 0 && ok) ok = false, code = errno;
    if (ok && std::rename(temp_path.c_str(), path.c_str()) != 0) ok = false, code = errno;
    if (!ok) {
        unlink(temp_path.c_str());
        return fail(error, path, code);
    }
    sync_folder(folder);
    return true;
}

bool write_bytes(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
    return write(
        path,
        [&](std::FILE* stream) { return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size(); },
        error);
}

}  // namespace atomic_file
