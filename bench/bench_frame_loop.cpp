// Frames per second of the empty frame loop (clear, scene, present, music refill) in a
// real window with vertical sync off. Needs a display: run under Xvfb.
#include "app/editor_session.h"
#include "app/shell.h"
#include "platform/shell/shell_state.h"
#include "music/music.h"

#include <benchmark/benchmark.h>

static void BM_EmptyFrameLoop(benchmark::State& state) {
    window::Window w;  // outlives the session, which releases the device
    const EditorSession session;
    shell().settings.no_vsync = true;
    if (!w.create("Corvane", 0, 0, shell().screen_width, shell().screen_height, true, true) ||
        !create_device(w)) {
        state.SkipWithError("no window or device (is DISPLAY set?)");
        return;
    }
    w.show_and_focus();
    music_open_output();
    for (auto _ : state) {
        window::Message m;
        while (window::poll_message(w, m)) {
        }
        shell().frame_time = 0.001f;
        render_frame();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
    music_stop();
}
BENCHMARK(BM_EmptyFrameLoop)->Unit(benchmark::kMillisecond)->MinTime(3.0)->UseRealTime();
