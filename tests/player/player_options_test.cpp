// The player's command line: the normal player's options and their combinations, and the
// small player's, which takes --size alone and names what it refuses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/player_run.h"

namespace {

// Holds one parse's outcome: whether the parser accepted the arguments, the options it filled and
// the message it wrote.
struct Parsed {
    bool ok = false;
    PlayerOptions options;
    std::string error;
};

// Puts the program name in front so the parser sees a real argv: {"--size", "640x360"} becomes
// argc 3. Each argv entry points into a string in `args`, which lives until this function returns,
// after the parser has finished.
Parsed parse(PlayerOptionParser parser, std::vector<std::string> args) {
    args.insert(args.begin(), "corvane-player");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    Parsed p;
    p.ok = parser(int(argv.size()), argv.data(), p.options, p.error);
    return p;
}

// One run combines an export path, headless frame output, a start time, an output folder and a
// size; "320x160" is expected to become width 320 and height 160.
TEST(PlayerOptions, TheNormalPlayerTakesAnExportHeadlessFramesOrASong) {
    Parsed p = parse(parse_player_options, {"demo/test.exp", "--headless", "--frames", "3", "--time", "1.5", "-o", "out",
                                            "--size", "320x160"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.data_path, "demo/test.exp");
    EXPECT_TRUE(p.options.headless);
    EXPECT_EQ(p.options.frames, 3);
    EXPECT_EQ(p.options.time, 1.5);
    EXPECT_EQ(p.options.out_dir, "out");
    EXPECT_EQ(p.options.width, 320);
    EXPECT_EQ(p.options.height, 160);

    // A headless run that only writes the song needs no export, so data_path stays empty.
    p = parse(parse_player_options, {"--headless", "--wav", "song.wav"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.wav_path, "song.wav");
    EXPECT_TRUE(p.options.data_path.empty());
}

// Each case gives text that must appear in the error: the reason and a piece of the usage. An
// empty usage string matches any message, because find("") returns 0.
TEST(PlayerOptions, BadArgumentsAreRefusedWithTheReasonAndTheUsage) {
    const struct {
        PlayerOptionParser parser;
        std::vector<std::string> args;
        const char* reason;
        const char* usage;
    } kCases[] = {
        {parse_player_options, {"--size", "0x10"}, "--size needs WxH", ""},
        {parse_player_options, {"--frames"}, "unknown or incomplete option '--frames'", "[--headless --wav OUT.wav]"},
        {parse_player_options, {"a.exp", "b.exp"}, "more than one export given", "[--headless --wav OUT.wav]"},
        {parse_player_options, {"--headless"}, "--headless needs --frames N and -o DIR, or --wav", "usage:"},
        {parse_player_options, {"--headless", "--frames", "0", "-o", "x"}, "--frames needs a count", ""},
        {parse_player_options, {"--headless", "--wav", "s.wav", "-o", "x"}, "--wav goes with --headless alone", "usage:"},
        {parse_player_options, {"--time", "2"}, "go with --headless", "usage:"},
        {parse_small_player_options, {"--size", "9000x10"}, "--size needs WxH", ""},
        {parse_small_player_options, {"--headless", "--frames", "1", "-o", "x"}, "normal player only",
         "usage: corvane-player [--size WxH]"},
        {parse_small_player_options, {"test.exp"}, "plays the demo it was built with, not 'test.exp'",
         "usage: corvane-player [--size WxH]"},
        {parse_small_player_options, {"--wav", "s.wav"}, "unknown or incomplete option '--wav'",
         "usage: corvane-player [--size WxH]"},
        {parse_small_player_options, {"--size"}, "unknown or incomplete option '--size'", "usage:"},
    };
    for (const auto& c : kCases) {
        const Parsed p = parse(c.parser, c.args);
        // Labels a failure by its first argument, with "(small)" for the small player, because
        // both parsers have cases that start with "--size".
        const std::string what = c.args.front() + (c.parser == parse_small_player_options ? " (small)" : "");
        EXPECT_FALSE(p.ok) << what;
        EXPECT_NE(p.error.find(c.reason), std::string::npos) << what << ": " << p.error;
        EXPECT_NE(p.error.find(c.usage), std::string::npos) << what << ": " << p.error;
    }
}

// The small player accepts a size and leaves headless unset.
TEST(PlayerOptions, TheSmallPlayerTakesASize) {
    const Parsed p = parse(parse_small_player_options, {"--size", "640x360"});
    ASSERT_TRUE(p.ok) << p.error;
    EXPECT_EQ(p.options.width, 640);
    EXPECT_EQ(p.options.height, 360);
    EXPECT_FALSE(p.options.headless);
}

}  // namespace
