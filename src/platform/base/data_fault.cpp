/*
 * Formats the message into a 320-byte buffer, cutting longer text, stores it in error and returns
 * false.
 */
#include "platform/base/data_fault.h"

#include <cstdarg>
#include <cstdio>

#ifndef CORVANE_SMALL_PLAYER
bool data_fault(std::string& error, const char* /*damaged*/, const char* format, ...) {
    char text[320];
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    error = text;
    return false;
}
#endif
