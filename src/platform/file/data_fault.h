// How a reader of structured bytes (an export, a song) says what is wrong with them. A
// program that reads what anyone may give it says what it found where; the small player
// reads only the data built into it, which the exporter wrote and checked, so for it one
// line naming the data does, and the detailed texts and their formatting stay out of the
// program. The checks themselves are the same in both.
#pragma once
#include <string>

// Sets error to the printf-formatted text (in the small player: "<what> is damaged") and
// returns false, so that a reader can `return data_fault(...)`. A value may be error's own
// text: the line is formatted before it replaces it.
#ifdef CORVANE_SMALL_PLAYER
inline bool data_fault(std::string& error, const char* what, const char* /*format*/, ...) {
    error = std::string(what) + " is damaged";
    return false;
}
#else
[[gnu::format(printf, 3, 4)]] bool data_fault(std::string& error, const char* what, const char* format, ...);
#endif
