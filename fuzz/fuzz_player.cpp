// Exports from arbitrary bytes, read as the player reads test.exp: the blob must be refused
// with a message or rebuilt into a graph; a graph whose roots are valid then plays its
// loader and two frames on a device without pixels. Nothing may crash, and no input may
// take longer than kFrameBound: a graph that takes that long is reported as a hang (the
// player would be stuck the same way). Scripts are those of a player built without an
// export: "Code" rows get no function.
// Seed corpus: fuzz/corpus/player/ (test.exp of real exports).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/gfx/recording_device.h"
#include "player/export_blob.h"
#include "player/graph_rebuild.h"
#include "player/player_run.h"
#include "player/player_session.h"

namespace {

constexpr auto kFrameBound = std::chrono::seconds(10);

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const PlayerSession session;  // the player's own layers, without a window or sound
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ExportBlob blob;
    PlayerGraph graph;
    std::string error;
    if (!read_export_blob(std::vector<uint8_t>(data, data + size), blob, error)) return 0;
    if (!rebuild_graph(blob, {}, graph, error) || graph.roots.size() != 2 || !validate_roots(graph, error)) return 0;
    const auto start = std::chrono::steady_clock::now();
    gfx::RecordingDevice device;
    render_headless(device, graph, {64, 48, 1.0, 2}, [&](long) {
        device.forget_calls();
        return true;
    });
    const auto spent = std::chrono::steady_clock::now() - start;
    if (spent > kFrameBound) {
        std::fprintf(stderr, "fuzz_player: the loader and two frames took %lld ms\n",
                     static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(spent).count()));
        std::abort();
    }
    return 0;
}
