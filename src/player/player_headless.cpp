// The headless player: frames into numbered PNG files, or the song into a WAV file. The
// size-optimised player is built without it.
#include <filesystem>
#include <memory>

#include "music/music.h"
#include "operators/texture/frame_writer.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/read_back.h"
#include "player/player_frames.h"
#include "player/player_run.h"
#include "player/player_session.h"

namespace {

bool write_png(gfx::Device& device, FrameWriter& writer, const std::string& path, std::string& error) {
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!gfx::read_opaque_frame(device, pixels, w, h)) return error = "cannot read the picture back", false;
    return writer.write(path, std::move(pixels), w, h, error);
}

// The song as the window's start-up renders it, written as a WAV file instead of played.
int write_song_wav(const PlayerOptions& o, std::string& error) {
    // music_render_song gets no progress callback here; a false result becomes the damaged-song
    // message.
    if (!music_render_song(nullptr)) return error = "the song is damaged", 1;
    return music_save_wav(o.wav_path, kSongFrames, error) ? 0 : 1;
}

}  // namespace

int play_headless(const PlayerOptions& o, PlayerGraph& graph, std::string& error) {
    // A WAV path means the song only: no device is made and no frame is drawn.
    if (!o.wav_path.empty()) return write_song_wav(o, error);
    std::unique_ptr<gfx::GlDevice> device = gfx::GlDevice::create_offscreen(o.width, o.height, error);
    if (!device) return error = "no headless OpenGL device: " + error, 1;
    std::error_code made;
    // Makes the output folder and any missing parents; an existing folder is no error.
    std::filesystem::create_directories(o.out_dir, made);
    if (made) return error = "cannot make the folder '" + o.out_dir + "': " + made.message(), 1;
    FrameWriter writer;
    bool written = render_headless(*device, graph, {o.width, o.height, o.time, o.frames}, [&](long f) {
        return write_png(*device, writer, player_frame_path(o.out_dir, f), error);
    });
    // finish runs even after a failed frame, and its own failure also makes the result 1.
    if (!writer.finish(error)) written = false;
    return written ? 0 : 1;
}

bool render_headless(gfx::Device& device, PlayerGraph& graph, const HeadlessFrames& frames,
                     const std::function<bool(long)>& frame_done) {
    PlayerRendering rendering(device, frames.width, frames.height, graph);
    run_loader(graph, [](double) {});
    bool going = true;
    // Frame numbers start at 0, and the loop stops at the first frame whose callback returns
    // false.
    for (long f = 0; f < frames.count && going; ++f) {
        ++rendering.frame_counter;
        // Frame f shows the song at time + f/60 seconds: with --time 2, frame 30 is at 2.5 s.
        draw_frame(device, graph, frames.width, frames.height, music_bars_at(frames.time + double(f) / 60.0));
        going = frame_done(f);
    }
    return going;
}

std::string player_frame_path(const std::string& dir, long frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame%05ld.png", frame);
    // Frame 7 in "out" gives out/frame00007.png; with no folder, the bare name.
    return dir.empty() ? name : dir + "/" + name;
}
