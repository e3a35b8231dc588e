// corvane-cli song [--song FILE | --score FILE] [--blocks N] -o OUT.wav
// Renders the built-in song (or a song file, or a score) through the sequencer and
// synthesizer as start-up does and writes it as a WAV file.
// corvane-cli song --import FILE.mid -o OUT.score turns a MIDI file into a score.
#include "cli/command.h"
#include "cli/progress_bar.h"
#include "music/embedded_song.h"
#include "music/midi_import.h"
#include "music/music.h"
#include "music/score.h"
#include "platform/file/atomic_file.h"

#include <cstdio>

namespace {

constexpr const char* kUsage =
    "song [--song FILE | --score FILE] [--blocks N] -o OUT.wav | song --import FILE.mid -o OUT.score";

struct SongArgs {
    std::string song;
    std::string score;
    std::string midi;
    std::string out;
    int32_t blocks = kSongBlocks;
};

// Parses the arguments; on failure returns the message to show.
std::string parse_args(const cli::Args& args, SongArgs& a) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag != "--song" && flag != "--score" && flag != "--import" && flag != "--blocks" && flag != "-o")
            return "song: unknown argument '" + flag + "' (usage: corvane-cli " + kUsage + ")";
        if (i + 1 >= args.size()) return "song: " + flag + " needs a value";
        const std::string& value = args[++i];
        if (flag == "--song") {
            a.song = value;
        } else if (flag == "--score") {
            a.score = value;
        } else if (flag == "--import") {
            a.midi = value;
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
    if (int(!a.song.empty()) + int(!a.score.empty()) + int(!a.midi.empty()) > 1)
        return "song: --song, --score and --import are each a song; give one";
    return {};
}

int import_midi(const SongArgs& a) {
    MidiImport import;
    std::string error;
    if (!midi_import_file(a.midi, import, error)) return cli::fail("song: " + error);
    const std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(import.score.data()), import.score.size());
    if (!atomic_file::write_bytes(a.out, text, &error)) return cli::fail("song: " + error);
    std::printf("%s: %zu notes on %d tracks", a.out.c_str(), import.notes, import.tracks);
    if (import.dropped) std::printf(" (%zu notes below C0 or past bar 4096 left out)", import.dropped);
    std::printf("\n");
    return 0;
}

int run_song(const cli::Args& args) {
    SongArgs a;
    if (const std::string error = parse_args(args, a); !error.empty()) return cli::fail(error);
    if (!a.midi.empty()) return import_midi(a);
    std::vector<uint8_t> bytes;
    std::string error;
    std::span<const uint8_t> data = embedded_song();
    if (!a.song.empty()) {
        if (!song_load_file(a.song, bytes, error)) return cli::fail("song: " + error);
        data = bytes;
    }
    if (!a.score.empty()) {
        // A mistake is reported as the score's own "FILE:LINE: message", as compilers do.
        if (!score_compile_file(a.score, bytes, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        data = bytes;
    }
    const std::optional<SongData> song = SongData::parse(data, error);
    if (!song) return cli::fail("song: the embedded song is malformed: " + error);

    cli::ProgressBar bar("rendering");
    ProgressFn progress;
    if (bar.shown()) progress = [&bar](double fraction) { bar.update(fraction); };
    music_render_song(*song, progress, a.blocks);
    bar.finish();
    if (!music_save_wav(a.out, a.blocks * kBlockFrames, &error)) return cli::fail("song: " + error);
    return 0;
}

const cli::CliCommand command("song", kUsage, run_song);

}  // namespace
