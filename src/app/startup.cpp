#include "app/editor_session.h"
#include "app/input_queue.h"
#include "app/options_dialog.h"
#include "app/shell.h"
#include "editor/editor_state.h"
#include "music/music.h"
#include "operators/texture/texture_noise.h"
#include "platform/shell/shell_state.h"

#include <cstdio>
#include <string>

namespace {

// The capture rules move and show the system cursor of the main window.
struct WindowCursor : CursorControl {
    const window::Window& w;
    explicit WindowCursor(const window::Window& win) : w(win) {}
    void place(int32_t x, int32_t y) override { window::set_cursor_position(w, x, y); }
    void show(bool visible) override { window::show_cursor(visible); }
};

// What went wrong before the editor opens goes to the console at once and to the status
// line, where the author sees it when the editor opens.
void tell(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    editor::state().status = text;
}

// Music from disk that cannot be read is rendered instead.
void prepare_music() {
    std::string error;
    const bool loaded = shell().settings.load_wav && music_load_wav(kSongWavPath, &error);
    if (shell().settings.load_wav && !loaded) tell(error + "; the song is rendered instead");
    if (!loaded)
        music_render_song([](double fraction) { show_progress(static_cast<float>(fraction)); });
    if (shell().settings.save_wav && !music_save_wav(kSongWavPath, kSongFrames, &error)) tell(error);
    music_open_output();
}

void main_loop(window::Window& main_window) {
    WindowCursor cursor(main_window);
    InputQueue input;
    const uint64_t frequency = window::counter_frequency();
    uint64_t previous = window::counter();
    for (;;) {
        input.pump(main_window);
        if (input.deliver(cursor)) return;  // the close request ends the loop
        const uint64_t now = window::counter();
        shell().frame_time = static_cast<float>(static_cast<double>(now - previous) / frequency);
        render_frame();
        previous = now;
    }
}

}  // namespace

int run_corvane() {
    window::Window main_window;  // outlives the session, which releases the device
    EditorSession session;       // "Code" rows compile on load and on "Compile"
    if (!run_options_dialog()) return 0;

    if (!main_window.create("Corvane", 0, 0, shell().screen_width, shell().screen_height, true, true)) {
        window::message_box("Can't setup Direct3D!", "Error!", nullptr);
        return 0;
    }
    shell().software_vertex_processing = !shell().settings.vs_1_1;
    if (!create_device(main_window)) {
        window::message_box("Can't setup Direct3D!", "Error!", &main_window);
        return 0;
    }
    texture_tables();
    session.connect_device();
    session.connect_window(main_window);
    main_window.show_and_focus();
    main_window.client_origin(shell().window_x, shell().window_y);
    prepare_music();
    main_loop(main_window);
    return 0;
}
