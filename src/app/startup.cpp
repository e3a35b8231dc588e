#include "app/editor_session.h"
#include "app/input_queue.h"
#include "app/options_dialog.h"
#include "app/shell.h"
#include "editor/editor_state.h"
#include "editor/project_session.h"
#include "music/music.h"
#include "music/project_song.h"
#include "music/song_rerender.h"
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

// The song of the project the editor opens: its score when it has one, else the built-in
// song; "Use music from disk" takes song.wav instead, and music from disk that cannot be
// read is rendered instead.
void prepare_music(const std::string& project) {
    // Song edits render again from the bar they change, from checkpoints of this render.
    music_keep_checkpoints(true);
    std::string error;
    if (music_use_project_song(project, error) == ProjectSong::Faulty) tell(error + " (the built-in song plays)");
    const bool loaded = shell().settings.load_wav && music_load_wav(kSongWavPath, error);
    if (shell().settings.load_wav && !loaded) tell(error + "; the song is rendered instead");
    if (!loaded)
        music_render_song([](double fraction) { show_progress(static_cast<float>(fraction)); });
    if (shell().settings.save_wav && !music_save_wav(kSongWavPath, kSongFrames, error)) tell(error);
    music_open_output();
}

// The title names the project and shows a "*" while it has unsaved changes.
void update_title(window::Window& main_window, std::string& shown) {
    const std::string title = editor::window_title();
    if (title == shown) return;
    main_window.set_title(title);
    shown = title;
}

void main_loop(window::Window& main_window) {
    WindowCursor cursor(main_window);
    InputQueue input;
    const uint64_t frequency = window::counter_frequency();
    uint64_t previous = window::counter();
    std::string title;
    while (!editor::state().project.quit) {
        input.pump(main_window);
        // A close request ends the loop, unless unsaved changes make it ask first.
        if (input.deliver(cursor) && editor::close_requested()) return;
        const uint64_t now = window::counter();
        shell().frame_time = static_cast<float>(static_cast<double>(now - previous) / frequency);
        render_frame();
        update_title(main_window, title);
        previous = now;
    }
}

}  // namespace

int run_corvane(int argc, char** argv) {
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: corvane [FILE.opg]\n");
        return 2;
    }
    window::Window main_window;  // outlives the session, which releases the device
    EditorSession session;       // every layer started, stopped in reverse at return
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
    const std::string project = argc == 2 ? argv[1] : "work.opg";
    prepare_music(project);
    editor::open_project(project, argc == 2);
    main_loop(main_window);
    editor::end_session();
    return 0;
}
