// corvane-player: plays an export made by Corvane's Export (test.exp and the scripts of
// export.inc, which this program was built with).
#include <cstdio>

#include "player/player_run.h"
#include "player/player_session.h"

// The size-optimised player (CORVANE_PLAYER_WINDOW_ONLY) leaves the headless frames out
// and plays only the export it was built with: it reads no files.
#ifdef CORVANE_PLAYER_WINDOW_ONLY
constexpr bool kNormalPlayer = false;
constexpr PlayerOptionParser kParseOptions = parse_small_player_options;
constexpr HeadlessPlayer kHeadless = nullptr;
#else
constexpr bool kNormalPlayer = true;
constexpr PlayerOptionParser kParseOptions = parse_player_options;
constexpr HeadlessPlayer kHeadless = play_headless;
#endif

int main(int argc, char** argv) {
    PlayerOptions options;
    std::vector<uint8_t> data;
    std::string error;
    if (!kParseOptions(argc, argv, options, error) ||
        (kNormalPlayer && !load_export_data(options, data, error))) {
        std::fprintf(stderr, "corvane-player: %s\n", error.c_str());
        return 1;
    }
    if (!kNormalPlayer) use_embedded_export_data(data);
    const PlayerSession session;
    // The song goes into the music layer the session has just started.
    if (!kNormalPlayer) use_embedded_export_song();
    if (kNormalPlayer && !load_export_song(options, error)) {
        std::fprintf(stderr, "corvane-player: %s\n", error.c_str());
        return 1;
    }
    const int status = run_player(options, std::move(data), exported_scripts(), kHeadless, error);
    if (status != 0) std::fprintf(stderr, "corvane-player: %s\n", error.c_str());
    return status;
}
