// corvane-player: plays an export made by Corvane's Export (test.exp and the scripts of
// export.inc, which this program was built with).
#include <cstdio>

#include "player/player_run.h"
#include "player/player_session.h"

// The size-optimised player (CORVANE_PLAYER_WINDOW_ONLY) leaves the headless frames out
// and plays only the export it was built with: it reads no files.
#ifdef CORVANE_PLAYER_WINDOW_ONLY
constexpr PlayerOptionParser kParseOptions = parse_small_player_options;
constexpr ExportDataLoader kLoadData = use_embedded_export_data;
constexpr ExportSongLoader kLoadSong = use_embedded_export_song;
constexpr HeadlessPlayer kHeadless = nullptr;
#else
constexpr PlayerOptionParser kParseOptions = parse_player_options;
constexpr ExportDataLoader kLoadData = load_export_data;
constexpr ExportSongLoader kLoadSong = load_export_song;
constexpr HeadlessPlayer kHeadless = play_headless;
#endif

int main(int argc, char** argv) {
    PlayerOptions options;
    std::vector<uint8_t> data;
    std::string error;
    if (!kParseOptions(argc, argv, options, error) || !kLoadData(options, data, error)) {
        std::fprintf(stderr, "corvane-player: %s\n", error.c_str());
        return 1;
    }
    const PlayerSession session;
    // The song goes into the music layer the session has just started.
    if (!kLoadSong(options, error)) {
        std::fprintf(stderr, "corvane-player: %s\n", error.c_str());
        return 1;
    }
    const int status = run_player(options, std::move(data), exported_scripts(), kHeadless, error);
    if (status != 0) std::fprintf(stderr, "corvane-player: %s\n", error.c_str());
    return status;
}
