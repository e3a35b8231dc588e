// Reading a whole file a stranger may have given us: only a regular file is read (a FIFO
// would block, /dev/zero would never end), and only up to a size limit, checked before
// and while reading.
//
// This is where outside input enters, and every call that can fail on it (reading and
// writing files, arguments, scripts, scores, exports) reports alike: its result says
// whether it worked (false, null, an empty optional, a failing status) and the reason is
// one line in a required `std::string& error`, set only on failure. Required, so that no
// caller can drop a reason it should pass on; one form, so that the line reaches the
// status text or stderr unchanged. A call that reports more than that line returns a
// report whose `error` member is the line.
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
