#include "platform/file/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>

namespace atomic_file {
namespace {

constexpr const char* kTempPrefix = ".corvane-";
constexpr const char* kTempSuffix = ".tmp";

std::string folder_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool fail(std::string& error, const std::string& path, int code) {
    error = "cannot write '" + path + "': " + (code ? std::strerror(code) : "the contents could not be produced");
    return false;
}

// What a write finds at its path once symbolic links are followed.
struct Target {
    enum Kind { Missing, Regular, Folder, Special, Unresolved } kind = Missing;
    std::string path;  // where the bytes go
    mode_t mode = 0;
    int code = 0;  // Unresolved: why
};

Target target_of(const std::string& path) {
    Target t;
    t.path = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st{};
        if (lstat(t.path.c_str(), &st) != 0) {
            t.kind = errno == ENOENT ? Target::Missing : Target::Unresolved;
            t.code = errno;
            return t;
        }
        t.mode = st.st_mode;
        if (!S_ISLNK(st.st_mode)) {
            t.kind = S_ISREG(st.st_mode) ? Target::Regular : S_ISDIR(st.st_mode) ? Target::Folder : Target::Special;
            return t;
        }
        char link[PATH_MAX];
        const ssize_t n = readlink(t.path.c_str(), link, sizeof link);
        if (n < 0 || size_t(n) >= sizeof link) {
            t.kind = Target::Unresolved;
            t.code = n < 0 ? errno : ENAMETOOLONG;
            return t;
        }
        const std::string to(link, size_t(n));
        t.path = to.starts_with('/') ? to : folder_of(t.path) + "/" + to;
    }
    t.kind = Target::Unresolved;
    t.code = ELOOP;
    return t;
}

// Whether a temporary file of this program's naming was left by a run that has ended:
// older than a minute, and no process of its number is running.
bool stale_temporary(const std::string& folder, const std::string& name) {
    if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix)) return false;
    const std::string middle = name.substr(std::strlen(kTempPrefix));
    const size_t dash = middle.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9 ||
        middle.find_first_not_of("0123456789") != dash)
        return false;
    const pid_t pid = pid_t(std::stol(middle.substr(0, dash)));
    if (pid == getpid() || pid <= 0 || kill(pid, 0) == 0 || errno != ESRCH) return false;
    struct stat st{};
    const std::string path = folder + "/" + name;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_mtime < std::time(nullptr) - 60;
}

// Once per folder and process: removes what killed runs left behind.
void sweep_stale_temporaries(const std::string& folder) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard lock(mutex);
        if (!swept.insert(folder).second) return;
    }
    DIR* dir = opendir(folder.c_str());
    if (!dir) return;
    while (const dirent* entry = readdir(dir))
        if (stale_temporary(folder, entry->d_name)) unlink((folder + "/" + entry->d_name).c_str());
    closedir(dir);
}

// A short name of our own in the target's folder, so a long target name cannot make it
// too long; O_EXCL keeps two writers (or two threads) apart.
int create_temp(const std::string& folder, std::string& temp_path) {
    static std::atomic<unsigned> counter{0};
    sweep_stale_temporaries(folder);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp_path = folder + "/" + kTempPrefix + std::to_string(getpid()) + "-" +
                    std::to_string(counter.fetch_add(1)) + kTempSuffix;
        const int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

// Makes the rename itself durable; a folder that cannot be synced (some file systems
// refuse) does not undo a write that has already landed.
void sync_folder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// Runs the writer on an open descriptor and closes it, every error checked; `sync` for a
// file on disk (a device or a FIFO has nothing to sync).
bool write_stream(int fd, const Writer& writer, bool sync, int& code) {
    std::FILE* stream = fdopen(fd, "wb");
    if (!stream) {
        code = errno;
        close(fd);
        return false;
    }
    errno = 0;
    bool ok = writer(stream);
    code = ok ? 0 : errno;
    if (ok && (std::fflush(stream) != 0 || std::ferror(stream))) ok = false, code = errno;
    if (ok && sync && fsync(fd) != 0) ok = false, code = errno;
    if (std::fclose(stream) != 0 && ok) ok = false, code = errno;
    return ok;
}

// A device or a FIFO takes the bytes as they come. Opening does not wait for a FIFO's
// reader: without one the write is refused (and a socket cannot be opened at all).
bool write_into(const Target& t, const std::string& path, const Writer& writer, std::string& error) {
    const int fd = open(t.path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fail(error, path, errno == ENXIO && S_ISSOCK(t.mode) ? EOPNOTSUPP : errno);
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    int code = 0;
    return write_stream(fd, writer, false, code) || fail(error, path, code);
}

// Writes a complete temporary file beside t.path; its name in temp_path.
bool write_temp(const Target& t, const std::string& path, const Writer& writer, std::string& temp_path,
                std::string& error) {
    const int fd = create_temp(folder_of(t.path), temp_path);
    if (fd < 0) return fail(error, path, errno);
    if (t.kind == Target::Regular) fchmod(fd, t.mode & 07777);
    int code = 0;
    if (write_stream(fd, writer, true, code)) return true;
    unlink(temp_path.c_str());
    return fail(error, path, code);
}

bool rename_into_place(const std::string& temp_path, const std::string& target, const std::string& path,
                       std::string& error) {
    if (std::rename(temp_path.c_str(), target.c_str()) != 0) {
        const int code = errno;
        unlink(temp_path.c_str());
        return fail(error, path, code);
    }
    sync_folder(folder_of(target));
    return true;
}

Writer bytes_writer(std::span<const uint8_t> bytes) {
    // An empty span may hold a null pointer, which fwrite must not be given.
    return [bytes](std::FILE* stream) {
        return bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    };
}

}  // namespace

bool write(const std::string& path, const Writer& writer, std::string& error) {
    const Target t = target_of(path);
    switch (t.kind) {
    case Target::Folder: return fail(error, path, EISDIR);
    case Target::Unresolved: return fail(error, path, t.code);
    case Target::Special: return write_into(t, path, writer, error);
    case Target::Missing:
    case Target::Regular: break;
    }
    std::string temp_path;
    return write_temp(t, path, writer, temp_path, error) && rename_into_place(temp_path, t.path, path, error);
}

bool write_bytes(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    return write(path, bytes_writer(bytes), error);
}

Batch::~Batch() {
    for (const Pending& p : pending_) unlink(p.temp.c_str());
}

bool Batch::add(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
    const Target t = target_of(path);
    if (t.kind == Target::Unresolved) return fail(error, path, t.code);
    if (t.kind == Target::Folder) return fail(error, path, EISDIR);
    if (t.kind == Target::Special) {
        error = "cannot write '" + path + "': not a regular file";
        return false;
    }
    Pending p{{}, t.path, path};
    if (!write_temp(t, path, bytes_writer(bytes), p.temp, error)) return false;
    pending_.push_back(std::move(p));
    return true;
}

bool Batch::commit(std::string& error) {
    bool ok = true;
    for (const Pending& p : pending_)
        if (ok) ok = rename_into_place(p.temp, p.target, p.path, error);
        else unlink(p.temp.c_str());
    pending_.clear();
    return ok;
}

}  // namespace atomic_file
