// Reading a whole file a stranger may have given us: only a regular file is read (a FIFO
// would block, /dev/zero would never end), and only up to a size limit, checked before
// and while reading.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace read_file {

// Fills `bytes` with the file's contents. On failure returns false with `error` naming
// the kind of file, the file and the reason ("project file 'x.opg' is not a regular file").
bool read_all(const std::string& path, const char* kind, size_t limit, std::vector<uint8_t>& bytes,
              std::string& error);

}  // namespace read_file
