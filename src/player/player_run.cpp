#include "player/player_run.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "export/write_export.h"
#include "music/music.h"
#include "platform/file/read_file.h"
#include "platform/gfx/gl_device.h"
#include "platform/shell/arguments.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "player/graph_rebuild.h"
#include "player/player_frames.h"
#include "player/player_session.h"

namespace {

constexpr const char* kUsage =
    "usage: corvane-player [test.exp] [--size WxH] [--headless --frames N [--time T] -o DIR] "
    "[--headless --wav OUT.wav]";
constexpr const char* kSmallUsage = "usage: corvane-player [--size WxH]";
constexpr size_t kExportLimit = kBlobLimit;

bool parse_count(const char* text, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 1 || v > 1000000) return false;
    out = v;
    return true;
}

// A bar across the middle of the screen, filled to `share`.
void draw_progress(gfx::Device& d, int32_t w, int32_t h, double share) {
    d.set_viewport({0, 0, uint32_t(w), uint32_t(h), 0.0f, 1.0f});
    d.clear(0, nullptr, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const int32_t x0 = w / 8, x1 = w - w / 8, y0 = h / 2 - 4, y1 = h / 2 + 4;
    const gfx::Rect frame{x0 - 2, y0 - 2, x1 + 2, y1 + 2}, inside{x0, y0, x1, y1};
    const gfx::Rect done{x0, y0, x0 + int32_t((x1 - x0) * share), y1};
    d.clear(1, &frame, gfx::D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    d.clear(1, &inside, gfx::D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    if (done.right > done.left) d.clear(1, &done, gfx::D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    d.present();
}

bool escape_pressed(const window::Window& w, bool& closed) {
    window::Message m;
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
    music_render_song([&](double share) {
        draw_progress(*device, o.width, o.height, share * 0.5);
        stop = stop || escape_pressed(w, closed);
    });
    if (!stop) run_loader(graph, [&](double share) { draw_progress(*device, o.width, o.height, 0.5 + share * 0.5); });
    if (!stop) {
        music_open_output();
        music_play_from(0);
    }
    while (!stop && !escape_pressed(w, closed)) {
        music_update_output();
        const float beats = music_time();
        if (double(beats) * kBeatFrames >= kSongFrames) break;
        ++rendering.frame_counter;
        draw_frame(*device, graph, o.width, o.height, music_bars(beats));
        device->present();
    }
    music_stop();
    return 0;
}

}  // namespace

bool parse_player_options(int argc, char** argv, bool normal, PlayerOptions& o, std::string& error) {
    const char* usage = normal ? kUsage : kSmallUsage;
    bool frames_given = false, time_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--headless" && !normal) {
            return error = std::string("--headless frames are in the normal player only, not in this small one; ") +
                           usage, false;
        } else if (a == "--headless") {
            o.headless = true;
        } else if (a == "--size" && has_value) {
            if (!parse_size(argv[++i], 8192, o.width, o.height)) return error = "--size needs WxH (1 to 8192 each)", false;
        } else if (a == "--frames" && has_value) {
            if (!parse_count(argv[++i], o.frames)) return error = "--frames needs a count from 1 to 1000000", false;
            frames_given = true;
        } else if (a == "--time" && has_value) {
            char* end = nullptr;
            o.time = std::strtod(argv[++i], &end);
            if (!*argv[i] || *end || !(o.time >= 0 && o.time < 1e7)) return error = "--time needs seconds (a number from 0)", false;
            time_given = true;
        } else if (a == "-o" && has_value) {
            o.out_dir = argv[++i];
        } else if (a == "--wav" && has_value) {
            o.wav_path = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            return error = "unknown or incomplete option '" + a + "'; " + usage, false;
        } else if (!normal) {
            return error = "this small player plays the demo it was built with, not '" + a +
                           "' (the normal player plays any test.exp); " + usage, false;
        } else if (o.data_path.empty()) {
            o.data_path = a;
        } else {
            return error = std::string("more than one export given; ") + usage, false;
        }
    }
    const bool frames = frames_given || time_given || !o.out_dir.empty();
    if (!o.wav_path.empty() && (!o.headless || frames))
        return error = std::string("--wav goes with --headless alone; ") + kUsage, false;
    if (o.headless && o.wav_path.empty() && (!frames_given || o.out_dir.empty()))
        return error = std::string("--headless needs --frames N and -o DIR, or --wav; ") + kUsage, false;
    if (!o.headless && frames)
        return error = std::string("--frames, --time and -o go with --headless; ") + kUsage, false;
    return true;
}

void use_embedded_export_data(std::vector<uint8_t>& bytes) {
    const std::span<const uint8_t> embedded = embedded_export_data();
    bytes.assign(embedded.begin(), embedded.end());
}

void use_embedded_export_song() {
    const std::span<const uint8_t> embedded = embedded_export_song();
    music_state().own_song.assign(embedded.begin(), embedded.end());
}

bool load_export_data(const PlayerOptions& o, std::vector<uint8_t>& bytes, std::string& error) {
    if (o.data_path.empty() && !embedded_export_data().empty()) {
        use_embedded_export_data(bytes);
        return true;
    }
    const std::string path = o.data_path.empty() ? "test.exp" : o.data_path;
    return read_file::read_all(path, "export", kExportLimit, bytes, error);
}

bool load_export_song(const PlayerOptions& o, std::string& error) {
    if (o.data_path.empty() && !embedded_export_data().empty()) {
        use_embedded_export_song();
        return true;
    }
    std::vector<uint8_t>& song = music_state().own_song;
    // The song.bin in the folder of the test.exp read (the current one for a bare name).
    const std::string data = o.data_path.empty() ? "test.exp" : o.data_path;
    const size_t slash = data.rfind('/');
    const std::string path = (slash == std::string::npos ? "" : data.substr(0, slash + 1)) + kExportSongFile;
    struct stat file;
    song.clear();
    return stat(path.c_str(), &file) != 0 || song_load_file(path, song, error);
}

int run_player(const PlayerOptions& o, std::vector<uint8_t> data, std::span<const ExportedScript> scripts,
               HeadlessPlayer headless, std::string& error) {
    ExportBlob blob;
    PlayerGraph graph;
    if (!read_export_blob(std::move(data), blob, error)) return 1;
    if (!rebuild_graph(blob, scripts, graph, error)) return error = "the export is damaged: " + error, 1;
    if (graph.roots.size() != 2)
        return error = "the export has " + std::to_string(graph.roots.size()) + " roots, not ':loader' and ':root'", 1;
    if (!validate_roots(graph, error)) return 1;
    if (o.headless && headless) return headless(o, graph, error);
    return play_window(o, graph, headless != nullptr, error);
}
