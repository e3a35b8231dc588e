/*
 * Loads an export and plays it. load_export_data and load_export_song choose between the blob
 * built into the program and a test.exp with its song file on disk. run_player reads the blob,
 * rebuilds and validates the two-root graph, then hands it to the headless player or to
 * play_window. play_window renders the song and runs the loader behind a progress bar. It then
 * draws frames in step with the music until the song ends or Escape or a close stops it.
 */
#include "player/player_run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "export/write_export.h"
#include "music/music.h"
#include "platform/base/data_fault.h"
#include "platform/file/read_file.h"
#include "platform/gfx/gl_device.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "player/graph_rebuild.h"
#include "player/player_frames.h"
#include "player/player_session.h"

namespace {

constexpr size_t kExportLimit = kBlobLimit;

// A bar across the middle of the screen, filled to `share`.
void draw_progress(gfx::Device& d, int32_t w, int32_t h, double share) {
    d.set_viewport({0, 0, uint32_t(w), uint32_t(h), 0.0f, 1.0f});
    d.clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // For 1024 x 768, the bar spans x 128 to 896 and y 380 to 388 inside a 2-pixel white frame;
    // share 0.5 fills it to x 512.
    const int32_t x0 = w / 8, x1 = w - w / 8, y0 = h / 2 - 4, y1 = h / 2 + 4;
    const gfx::Rect frame{x0 - 2, y0 - 2, x1 + 2, y1 + 2}, inside{x0, y0, x1, y1};
    const gfx::Rect done{x0, y0, x0 + int32_t((x1 - x0) * share), y1};
    d.clear(1, &frame, gfx::D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    d.clear(1, &inside, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    // At share 0 the filled part is empty and is not drawn.
    if (done.right > done.left) d.clear(1, &done, gfx::D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    d.present();
}

bool escape_pressed(const window::Window& w, bool& closed) {
    window::Message m;
    // Drains every queued message. A Close is remembered in closed, so later calls keep returning
    // true.
    while (window::poll_message(w, m)) {
        if (m.kind == window::Message::Close) closed = true;
        if (m.kind == window::Message::KeyDown && m.key == window::VK_ESCAPE) return true;
    }
    return closed;
}

int play_window(const PlayerOptions& o, PlayerGraph& graph, bool headless, std::string& error) {
    if (!window::init_video())
        return error = std::string("no display to open a window on") + (headless ? " (try --headless)" : ""), 1;
    window::Window w;
    if (!w.create("Corvane", 0, 0, o.width, o.height, true, true)) return error = "cannot open the window", 1;
    w.show_and_focus();
    gfx::PresentParameters pp;
    pp.back_buffer_width = uint32_t(o.width);
    pp.back_buffer_height = uint32_t(o.height);
    pp.windowed = true;
    std::unique_ptr<gfx::GlDevice> device = gfx::GlDevice::create_for_window(w.sdl(), pp, error);
    if (!device) return error = "no OpenGL device: " + error, 1;
    PlayerRendering rendering(*device, o.width, o.height, graph);

    // The song first (half the bar), then the loader (the other half).
    bool closed = false;
    bool stop = false;
    // Song rendering fills the first half of the bar. stop, once set by Escape or a close, stays
    // set.
    music_render_song([&](double share) {
        draw_progress(*device, o.width, o.height, share * 0.5);
        stop = stop || escape_pressed(w, closed);
    });
    // A stop during song rendering skips the loader, the music and the frame loop.
    if (!stop) run_loader(graph, [&](double share) { draw_progress(*device, o.width, o.height, 0.5 + share * 0.5); });
    if (!stop) {
        music_open_output();
        music_play_from(0);
    }
    while (!stop && !escape_pressed(w, closed)) {
        music_update_output();
        const float beats = music_time();
        // Playback ends once the music time, counted in frames, reaches the song's length.
        if (double(beats) * kBeatFrames >= kSongFrames) break;
        ++rendering.frame_counter;
        draw_frame(*device, graph, o.width, o.height, music_bars(beats));
        device->present();
    }
    // Reached on every path past the device's creation, whether or not playback began.
    music_stop();
    return 0;
}

}  // namespace

bool use_embedded_export_data(const PlayerOptions&, std::vector<uint8_t>& bytes, std::string&) {
    const std::span<const uint8_t> embedded = embedded_export_data();
    bytes.assign(embedded.begin(), embedded.end());
    return true;
}

bool use_embedded_export_song(const PlayerOptions&, std::string&) {
    const std::span<const uint8_t> embedded = embedded_export_song();
    music_state().own_song.assign(embedded.begin(), embedded.end());
    return true;
}

bool load_export_data(const PlayerOptions& o, std::vector<uint8_t>& bytes, std::string& error) {
    // Without a path, a build that embeds a blob plays it. Otherwise the path, or test.exp in the
    // current folder, is read up to kExportLimit bytes.
    if (o.data_path.empty() && !embedded_export_data().empty()) return use_embedded_export_data(o, bytes, error);
    const std::string path = o.data_path.empty() ? "test.exp" : o.data_path;
    return read_file::read_all(path, "export", kExportLimit, bytes, error);
}

bool load_export_song(const PlayerOptions& o, std::string& error) {
    if (o.data_path.empty() && !embedded_export_data().empty()) return use_embedded_export_song(o, error);
    std::vector<uint8_t>& song = music_state().own_song;
    // The song.bin in the folder of the test.exp read (the current one for a bare name).
    const std::string data = o.data_path.empty() ? "test.exp" : o.data_path;
    const size_t slash = data.rfind('/');
    // The song file sits beside the export: for "demos/a.exp" the path is "demos/" followed by
    // kExportSongFile, and for a bare name it is in the current folder.
    const std::string path = (slash == std::string::npos ? "" : data.substr(0, slash + 1)) + kExportSongFile;
    struct stat file;
    song.clear();
    // A missing song file is no error: own_song stays empty, which leaves the built-in song to
    // play.
    return stat(path.c_str(), &file) != 0 || song_load_file(path, song, error);
}

int run_player(const PlayerOptions& o, std::vector<uint8_t> data, std::span<const ExportedScript> scripts,
               HeadlessPlayer headless, std::string& error) {
    ExportBlob blob;
    PlayerGraph graph;
    if (!read_export_blob(std::move(data), blob, error)) return 1;
    if (!rebuild_graph(blob, scripts, graph, error))
        return data_fault(error, kExportData, "the export is damaged: %s", error.c_str()), 1;
    // Exactly two roots are required: roots[0] is the loader and roots[1] the frame root.
    if (graph.roots.size() != 2)
        return data_fault(error, kExportData, "the export has %zu roots, not ':loader' and ':root'", graph.roots.size()), 1;
    if (!validate_roots(graph, error)) return 1;
    // Headless runs only when requested and built in. A non-null headless also makes play_window
    // suggest --headless when there is no display.
    if (o.headless && headless) return headless(o, graph, error);
    return play_window(o, graph, headless != nullptr, error);
}
