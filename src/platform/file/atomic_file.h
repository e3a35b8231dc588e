// Atomic file writes: a file the program writes appears complete or not at all.
//
// The bytes go to a temporary file in the target's folder, which is flushed, synced to
// disk and closed with every error checked, and only then renamed over the target. On any
// failure (a full disk, a missing folder, a writer that gives up) the temporary file is
// removed, the old target is left exactly as it was, and `error` says what went wrong.
// A replaced file keeps its permission bits; a new one gets the usual 0666 less umask.
//
// Needs POSIX (open, fsync, rename); gives two calls and nothing else.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>

namespace atomic_file {

// Fills the temporary file through `stream`; returns false when it cannot produce its
// contents (the write is then abandoned like an I/O error).
using Writer = std::function<bool(std::FILE* stream)>;

// Writes `path` through `writer`. On failure returns false and, when `error` is given,
// sets it to a message naming the file and the reason ("cannot write 'a.png': No space
// left on device").
bool write(const std::string& path, const Writer& writer, std::string* error = nullptr);

// Writes `path` with exactly `bytes`.
bool write_bytes(const std::string& path, std::span<const uint8_t> bytes, std::string* error = nullptr);

}  // namespace atomic_file
