/*
 * Parses the command line into PlayerOptions. parse_player_options reads every argument in one
 * pass, taking the value that follows each valued option. It then checks the combination: WAV
 * only, headless frames, or a window. parse_small_player_options accepts only --size and fails on
 * the first other argument.
 */
#include "player/player_options.h"

#include <cstdlib>
#include <string_view>

#include "platform/shell/arguments.h"

namespace {

constexpr const char* kUsage =
    "usage: corvane-player [test.exp] [--size WxH] [--headless --frames N [--time T] -o DIR] "
    "[--headless --wav OUT.wav]";
constexpr const char* kSmallUsage = "; usage: corvane-player [--size WxH]";
constexpr const char* kSizeNeeds = "--size needs WxH (1 to 8192 each)";

bool parse_count(const char* text, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // The whole text must be a decimal count from 1 to 1000000: "" and "12x" fail.
    if (!*text || *end || v < 1 || v > 1000000) return false;
    out = v;
    return true;
}

}  // namespace

bool parse_player_options(int argc, char** argv, PlayerOptions& o, std::string& error) {
    bool frames_given = false, time_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A valued option given last has no value and falls through to the unknown-or-incomplete
        // error.
        const bool has_value = i + 1 < argc;
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--size" && has_value) {
            if (!parse_size(argv[++i], 8192, o.width, o.height)) return error = kSizeNeeds, false;
        } else if (a == "--frames" && has_value) {
            if (!parse_count(argv[++i], o.frames)) return error = "--frames needs a count from 1 to 1000000", false;
            frames_given = true;
        } else if (a == "--time" && has_value) {
            char* end = nullptr;
            o.time = std::strtod(argv[++i], &end);
            // Written as a negated range so that NaN fails too. "1.5" passes; "-1" and "3s" fail.
            if (!*argv[i] || *end || !(o.time >= 0 && o.time < 1e7)) return error = "--time needs seconds (a number from 0)", false;
            time_given = true;
        } else if (a == "-o" && has_value) {
            o.out_dir = argv[++i];
        } else if (a == "--wav" && has_value) {
            o.wav_path = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return error = "unknown or incomplete option '" + a + "'; " + kUsage, false;
        } else if (o.data_path.empty()) {
            o.data_path = a;
        } else {
            return error = std::string("more than one export given; ") + kUsage, false;
        }
    }
    // True when any frame option was given: --frames, --time or -o.
    const bool frames = frames_given || time_given || !o.out_dir.empty();
    // --headless --wav song.wav passes; adding --time 1, or dropping --headless, fails.
    if (!o.wav_path.empty() && (!o.headless || frames))
        return error = std::string("--wav goes with --headless alone; ") + kUsage, false;
    // Frames need both a count and a folder: --headless --frames 10 -o out passes, and without -o
    // it fails.
    if (o.headless && o.wav_path.empty() && (!frames_given || o.out_dir.empty()))
        return error = std::string("--headless needs --frames N and -o DIR, or --wav; ") + kUsage, false;
    if (!o.headless && frames)
        return error = std::string("--frames, --time and -o go with --headless; ") + kUsage, false;
    return true;
}

bool parse_small_player_options(int argc, char** argv, PlayerOptions& o, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--size" && i + 1 < argc) {
            if (!parse_size(argv[++i], 8192, o.width, o.height)) return error = kSizeNeeds, false;
            continue;
        }
        if (a == "--headless")
            error = "--headless frames are in the normal player only, not in this small one";
        else if (a.starts_with('-'))
            error = "unknown or incomplete option '" + std::string(a) + "'";
        else
            error = "this small player plays the demo it was built with, not '" + std::string(a) +
                    "' (the normal player plays any test.exp)";
        // Any argument other than --size and its value ends the parse, with its message followed
        // by the small usage.
        return error += kSmallUsage, false;
    }
    return true;
}
