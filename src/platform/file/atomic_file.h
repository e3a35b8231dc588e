// Atomic file writes: a file the program writes appears complete or not at all.
//
// The bytes go to a temporary file in the target's folder, which is flushed, synced to
// disk and closed with every error checked, and only then renamed over the target. On any
// failure (a full disk, a missing folder, a writer that gives up) the temporary file is
// removed, the old target is left exactly as it was, and `error` says what went wrong.
// A replaced file keeps its permission bits; a new one gets the usual 0666 less umask.
//
// A symbolic link is written through: its target is replaced and the link stays. A path
// that names a device, a FIFO or a socket is written into directly (it is never replaced:
// `-o /dev/null` discards), a FIFO without a reader and a socket are refused, and so is a
// folder.
//
// Temporary files are named ".corvane-PID-N.tmp". The first write into a folder removes
// those that a killed run of the program left there: older than a minute, with no process
// of that number running.
//
// Needs POSIX (open, fsync, rename).
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace atomic_file {

// Fills the temporary file through `stream`; returns false when it cannot produce its
// contents (the write is then abandoned like an I/O error).
using Writer = std::function<bool(std::FILE* stream)>;

// Writes `path` through `writer`. On failure returns false and sets `error` to a message
// naming the file and the reason ("cannot write 'a.png': No space left on device").
bool write(const std::string& path, const Writer& writer, std::string& error);

// Writes `path` with exactly `bytes`.
bool write_bytes(const std::string& path, std::span<const uint8_t> bytes, std::string& error);

// Files that replace their targets together: each add() writes a complete temporary file,
// and commit() renames them all into place, so a failure while writing any of them leaves
// every target as it was. Temporary files not committed are removed with the batch.
// Only regular files (or new ones, links followed) can be part of a batch.
class Batch {
public:
    Batch() = default;
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // False, with the reason, when `path` cannot be written; the batch holds the others.
    bool add(const std::string& path, std::span<const uint8_t> bytes, std::string& error);
    // Renames every file into place. A rename fails only in the rarest cases (the target
    // became a folder meanwhile); then the files before it are in place and error says
    // which one was not.
    bool commit(std::string& error);

private:
    struct Pending {
        std::string temp, target, path;
    };
    std::vector<Pending> pending_;
};

}  // namespace atomic_file
