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

int import_midi(const cli::Options& o) {
    const std::string& out = o.text(cli::Opt::Out);
    MidiImport import;
    std::string error;
    if (!midi_import_file(o.text(cli::Opt::Import), import, error)) return cli::fail("song: " + error);
    const std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(import.score.data()), import.score.size());
    if (!atomic_file::write_bytes(out, text, error)) return cli::fail("song: " + error);
    std::printf("%s: %zu notes on %d tracks", out.c_str(), import.notes, import.tracks);
    if (import.dropped) std::printf(" (%zu notes below C0 or past bar 4096 left out)", import.dropped);
    std::printf("\n");
    return 0;
}

int run_song(const cli::Options& o) {
    const int32_t blocks = int32_t(o.whole(cli::Opt::Blocks, kSongBlocks));
    std::vector<uint8_t> bytes;
    std::string error;
    std::span<const uint8_t> data = embedded_song();
    if (o.has(cli::Opt::Song)) {
        if (!song_load_file(o.text(cli::Opt::Song), bytes, error)) return cli::fail("song: " + error);
        data = bytes;
    }
    if (o.has(cli::Opt::Score)) {
        // A mistake is reported as the score's own "FILE:LINE: message", as compilers do.
        if (!score_compile_file(o.text(cli::Opt::Score), bytes, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        data = bytes;
    }
    const std::optional<SongData> song = SongData::parse(data, error);
    if (!song) return cli::fail("song: the embedded song is malformed: " + error);

    cli::ProgressBar bar("rendering");
    const auto update = [&bar](double fraction) { bar.update(fraction); };
    music_render_song(*song, bar.shown() ? ProgressFn(update) : ProgressFn(), blocks);
    bar.finish();
    if (!music_save_wav(o.text(cli::Opt::Out), blocks * kBlockFrames, error)) return cli::fail("song: " + error);
    return 0;
}

const cli::CliCommand command("song", {
    {.words = "song",
     .options = {{cli::Opt::Song, false, nullptr, true}, {cli::Opt::Score}, {cli::Opt::Blocks},
                 {cli::Opt::Out, true, "OUT.wav"}},
     .run = run_song},
    {.words = "song",
     .options = {{cli::Opt::Import, true}, {cli::Opt::Out, true, "OUT.score"}},
     .chosen_by = cli::Opt::Import,
     .run = import_midi},
});

}  // namespace
