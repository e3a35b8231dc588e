#include "platform/shell/arguments.h"

namespace {

// Digits only, at most nine of them (so the value cannot overflow), from 1 to max.
bool parse_side(std::string_view text, int32_t max, int32_t& out) {
    if (text.empty() || text.size() > 9) return false;
    int32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > max) return false;
    out = value;
    return true;
}

}  // namespace

bool parse_size(std::string_view text, int32_t max, int32_t& width, int32_t& height) {
    const size_t x = text.find('x');
    if (x == std::string_view::npos) return false;
    int32_t w = 0, h = 0;
    if (!parse_side(text.substr(0, x), max, w) || !parse_side(text.substr(x + 1), max, h)) return false;
    width = w;
    height = h;
    return true;
}
