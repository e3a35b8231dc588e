// Values given on a command line, read the same way by every program: the whole text must
// be the value, and a value that does not fit is refused rather than wrapped.
#pragma once
#include <cstdint>
#include <string_view>

// "WxH": two whole numbers in decimal digits (no sign, no blanks), each from 1 to max.
bool parse_size(std::string_view text, int32_t max, int32_t& width, int32_t& height);
