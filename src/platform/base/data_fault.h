// How a reader of structured bytes (an export, a song, a vertex shader) says what is wrong
// with them. A program that reads what anyone may give it says what it found where; the
// small player reads only data built into it, which was checked when it was made (by the
// exporter, or the program's own shaders), so for it one line saying which data is
// damaged does, and the detailed texts and their formatting stay out of the program. The
// checks themselves are the same in both.
#pragma once
#include <string>

// Sets error to the printf-formatted text (in the small player: the one line `damaged`) and
// returns false, so that a reader can `return data_fault(...)`. A value may be error's own
// text: the line is formatted before it replaces it.
#ifdef CORVANE_SMALL_PLAYER
// Inlined, so that the texts and values given are left out with the formatting.
[[gnu::always_inline]] inline bool data_fault(std::string& error, const char* damaged, const char* /*format*/, ...) {
    error = damaged;
    return false;
}
#else
[[gnu::format(printf, 3, 4)]] bool data_fault(std::string& error, const char* damaged, const char* format, ...);
#endif
