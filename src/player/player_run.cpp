#include "player/player_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "document/animation.h"
#include "document/evaluate.h"
#include "export/write_export.h"
#include "music/music.h"
#include "operators/scene/engine_compute.h"
#include "operators/texture/frame_writer.h"
#include "platform/file/read_file.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/read_back.h"
#include "platform/shell/arguments.h"
#include "platform/window/keys.h"
#include "platform/window/window.h"
#include "player/graph_rebuild.h"
#include "player/player_session.h"

namespace {

constexpr const char* kUsage =
    "usage: corvane-player [test.exp] [--size WxH] [--headless --frames N [--time T] -o DIR] "
    "[--headless --wav OUT.wav]";
constexpr size_t kExportLimit = kBlobLimit;

bool parse_count(const char* text, long& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 1 || v > 1000000) return false;
    out = v;
    return true;
}

void draw_frame(gfx::Device& d, PlayerGraph& graph, int32_t w, int32_t h, float bars) {
    channels()[0] = bars;
    invalidate_graph(graph);
    d.set_viewport({0, 0, uint32_t(w), uint32_t(h), 0.0f, 1.0f});
    d.clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER | gfx::D3DCLEAR_STENCIL, 0xFF000000, 1.0f, 0);
    d.begin_scene();
    evaluate(graph.roots[1]->block);
    eng_set_rt(0);
    d.end_scene();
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

// ":loader" once: the textures below it first, inputs before consumers, so that the
// display can move between them; then the loader itself.
void run_loader(PlayerGraph& graph, const std::function<void(double)>& progress) {
    std::vector<ParameterBlock*> textures;
    std::vector<Operator*> pending{graph.roots[0]};
    std::vector<Operator*> seen;
    while (!pending.empty()) {
        Operator* op = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), op) != seen.end()) continue;
        seen.push_back(op);
        if (category_of(op->block.type_code) == CAT_TEXTURE) textures.push_back(&op->block);
        for (int i = 0; i < op->input_count; ++i) pending.push_back(op->inputs[i]);
    }
    channels()[0] = 0;
    invalidate_graph(graph);
    for (size_t i = textures.size(); i-- > 0;) {
        evaluate(*textures[i]);
        progress(double(textures.size() - i) / double(textures.size() + 1));
    }
    evaluate(graph.roots[0]->block);
    eng_set_rt(0);
    progress(1.0);
}

bool write_png(gfx::Device& device, FrameWriter& writer, const std::string& path, std::string& error) {
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!gfx::read_opaque_frame(device, pixels, w, h)) return error = "cannot read the picture back", false;
    return writer.write(path, std::move(pixels), w, h, error);
}

// The song as the window's start-up renders it, written as a WAV file instead of played.
int write_song_wav(const PlayerOptions& o, std::string& error) {
    if (!music_render_song(nullptr)) return error = "the song is damaged", 1;
    return music_save_wav(o.wav_path, kSongFrames, &error) ? 0 : 1;
}

int play_headless(const PlayerOptions& o, PlayerGraph& graph, std::string& error) {
    if (!o.wav_path.empty()) return write_song_wav(o, error);
    std::unique_ptr<gfx::GlDevice> device = gfx::GlDevice::create_offscreen(o.width, o.height, &error);
    if (!device) return error = "no headless OpenGL device: " + error, 1;
    std::error_code made;
    std::filesystem::create_directories(o.out_dir, made);
    if (made) return error = "cannot make the folder '" + o.out_dir + "': " + made.message(), 1;
    FrameWriter writer;
    bool written = render_headless(*device, graph, {o.width, o.height, o.time, o.frames}, [&](long f) {
        return write_png(*device, writer, player_frame_path(o.out_dir, f), error);
    });
    if (!writer.finish(error)) written = false;
    return written ? 0 : 1;
}

}  // namespace

bool render_headless(gfx::Device& device, PlayerGraph& graph, const HeadlessFrames& frames,
                     const std::function<bool(long)>& frame_done) {
    PlayerRendering rendering(device, frames.width, frames.height, graph);
    run_loader(graph, [](double) {});
    bool going = true;
    for (long f = 0; f < frames.count && going; ++f) {
        ++rendering.frame_counter;
        draw_frame(device, graph, frames.width, frames.height, music_bars_at(frames.time + double(f) / 60.0));
        going = frame_done(f);
    }
    return going;
}

namespace {

bool escape_pressed(const window::Window& w, bool& closed) {
    window::Message m;
    while (window::poll_message(w, m)) {
        if (m.kind == window::Message::Close) closed = true;
        if (m.kind == window::Message::KeyDown && m.key == window::VK_ESCAPE) return true;
    }
    return closed;
}

int play_window(const PlayerOptions& o, PlayerGraph& graph, std::string& error) {
    if (!window::init_video()) return error = "no display to open a window on (try --headless)", 1;
    window::Window w;
    if (!w.create("Corvane", 0, 0, o.width, o.height, true, true)) return error = "cannot open the window", 1;
    w.show_and_focus();
    gfx::PresentParameters pp;
    pp.back_buffer_width = uint32_t(o.width);
    pp.back_buffer_height = uint32_t(o.height);
    pp.windowed = true;
    std::unique_ptr<gfx::GlDevice> device = gfx::GlDevice::create_for_window(w.sdl(), pp, &error);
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

bool parse_player_options(int argc, char** argv, PlayerOptions& o, std::string& error) {
    bool frames_given = false, time_given = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--headless") {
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
            return error = "unknown or incomplete option '" + a + "'; " + kUsage, false;
        } else if (o.data_path.empty()) {
            o.data_path = a;
        } else {
            return error = std::string("more than one export given; ") + kUsage, false;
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

bool load_export_data(const PlayerOptions& o, std::vector<uint8_t>& bytes, std::string& error) {
    const std::span<const uint8_t> embedded = embedded_export_data();
    if (o.data_path.empty() && !embedded.empty()) {
        bytes.assign(embedded.begin(), embedded.end());
        return true;
    }
    const std::string path = o.data_path.empty() ? "test.exp" : o.data_path;
    return read_file::read_all(path, "export", kExportLimit, bytes, error);
}

bool load_export_song(const PlayerOptions& o, std::string& error) {
    std::vector<uint8_t>& song = music_state().own_song;
    const std::span<const uint8_t> embedded = embedded_export_song();
    if (o.data_path.empty() && !embedded_export_data().empty()) {
        song.assign(embedded.begin(), embedded.end());
        return true;
    }
    const std::filesystem::path data = o.data_path.empty() ? "test.exp" : o.data_path;
    const std::string path = (data.parent_path() / kExportSongFile).string();
    std::error_code ignored;
    song.clear();
    return !std::filesystem::exists(path, ignored) || song_load_file(path, song, error);
}

std::string player_frame_path(const std::string& dir, long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%05ld.png", frame);
    return dir.empty() ? name : dir + "/" + name;
}

int run_player(const PlayerOptions& o, std::vector<uint8_t> data, std::span<const ExportedScript> scripts,
               std::string& error) {
    ExportBlob blob;
    PlayerGraph graph;
    if (!read_export_blob(std::move(data), blob, error)) return 1;
    if (!rebuild_graph(blob, scripts, graph, error)) return error = "the export is damaged: " + error, 1;
    if (graph.roots.size() != 2)
        return error = "the export has " + std::to_string(graph.roots.size()) + " roots, not ':loader' and ':root'", 1;
    if (!validate_roots(graph, error)) return 1;
    return o.headless ? play_headless(o, graph, error) : play_window(o, graph, error);
}
