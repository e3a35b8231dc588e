// corvane-cli song [--song FILE] [--blocks N] -o OUT.wav
// Renders the embedded song (or a song file) through the sequencer and synthesizer as
// start-up does and writes it as a WAV file.
#include "cli/command.h"
#include "music/embedded_song.h"
#include "music/music.h"

#include <cstdio>
#include <unistd.h>

namespace {

constexpr const char* kUsage = "song [--song FILE] [--blocks N] -o OUT.wav";

struct SongArgs {
    std::string song;
    std::string out;
    int32_t blocks = kSongBlocks;
};

// Parses the arguments; on failure returns the message to show.
std::string parse_args(const cli::Args& args, SongArgs& a) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag != "--song" && flag != "--blocks" && flag != "-o")
            return "song: unknown argument '" + flag + "' (usage: corvane-cli " + kUsage + ")";
        if (i + 1 >= args.size()) return "song: " + flag + " needs a value";
        const std::string& value = args[++i];
        if (flag == "--song") {
            a.song = value;
        } else if (flag == "-o") {
            a.out = value;
        } else {
            long n;
            if (!cli::parse_long(value, n) || n < 1 || n > kSongBlocks)
                return "song: --blocks must be a whole number from 1 to " + std::to_string(kSongBlocks) +
                       ", not '" + value + "'";
            a.blocks = static_cast<int32_t>(n);
        }
    }
    if (a.out.empty()) return std::string("song: no output file (usage: corvane-cli ") + kUsage + ")";
    return {};
}

// A bar on stderr, redrawn in place; only when stderr is a terminal.
void show_bar(double fraction) {
    constexpr int kWidth = 40;
    const int filled = static_cast<int>(fraction * kWidth);
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\rrendering [%s] %3d%%", bar, static_cast<int>(fraction * 100.0));
}

int run_song(const cli::Args& args) {
    SongArgs a;
    if (const std::string error = parse_args(args, a); !error.empty()) return cli::fail(error);
    std::vector<uint8_t> bytes;
    std::string error;
    std::span<const uint8_t> data = embedded_song();
    if (!a.song.empty()) {
        if (!song_load_file(a.song, bytes, error)) return cli::fail("song: " + error);
        data = bytes;
    }
    const std::optional<SongData> song = SongData::parse(data, error);
    if (!song) return cli::fail("song: the embedded song is malformed: " + error);

    const bool terminal = isatty(fileno(stderr));
    ProgressFn progress;
    if (terminal) progress = show_bar;
    music_render_song(*song, progress, a.blocks);
    if (terminal) {
        show_bar(1.0);
        std::fputc('\n', stderr);
    }
    if (!music_save_wav(a.out, a.blocks * kBlockFrames, &error)) return cli::fail("song: " + error);
    return 0;
}

const cli::CliCommand command("song", kUsage, run_song);

}  // namespace
