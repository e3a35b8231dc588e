// corvane-cli video FILE OP --seconds S [--fps N] [--size WxH] [--time T] -o OUT.mp4:
// renders OP headless as the preview draws it (without its texts), N frames per second
// of music time from T, and the song's matching audio, into a video through ffmpeg. The
// frames go to ffmpeg's standard input; ffmpeg writes a temporary file next to OUT that
// replaces OUT only when the video is complete.
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/progress_bar.h"
#include "cli/op_lookup.h"
#include "cli/render_session.h"
#include "cli/run_program.h"
#include "editor/preview_draw.h"
#include "music/project_song.h"
#include "music/music.h"
#include "platform/gfx/gl_device.h"
#include "platform/audio/audio_out.h"
#include "platform/gfx/read_back.h"

namespace {

namespace fs = std::filesystem;

struct VideoOptions {
    cli::RenderOptions render;
    double seconds = 0;
    long fps = 30;
};

// The options, and whether the video they ask for can be made.
bool video_options(const cli::Options& given, VideoOptions& v, std::string& error) {
    v.render = cli::render_options(given, 960, 480);
    v.seconds = given.number(cli::Opt::Seconds, 0.0);
    v.fps = given.whole(cli::Opt::Fps, 30);
    if (v.render.width % 2 || v.render.height % 2) return error = "--size needs even sides for video", false;
    // The video has the song's sound all through: a range past its end is refused rather
    // than filled with silence or cut short.
    const double song_seconds = double(kSongFrames) / audio::kRate;
    if (v.render.time + v.seconds > song_seconds) {
        char text[160];
        std::snprintf(text, sizeof text, "--time %g with --seconds %g goes past the song's end at %.2f s",
                      v.render.time, v.seconds, song_seconds);
        return error = text, false;
    }
    return true;
}

// The project's song (its score, else the built-in song) from 0 to `seconds` as a WAV file.
bool write_audio(const std::string& project, const std::string& path, double seconds, std::string& error) {
    if (music_use_project_song(project, error) == ProjectSong::Faulty) return false;
    std::string parse_error;
    const std::optional<SongData> song = SongData::parse(music_song_bytes(), parse_error);
    if (!song) return error = "the song does not load: " + parse_error, false;
    const double frames = std::ceil(seconds * audio::kRate);
    const int32_t blocks = int32_t(std::min<double>(kSongBlocks, std::ceil(frames / kBlockFrames) + 1));
    cli::ProgressBar bar("music");
    music_render_song(*song, [&](double share) { bar.update(share); }, blocks);
    bar.finish();
    return music_save_wav(path, int32_t(std::min<double>(frames, kSongFrames)), error);
}

// A temporary name beside `out` (ffmpeg is told the format, so the name needs no extension).
std::string temporary_beside(const std::string& out) {
    const fs::path target(out);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return "";
    close(fd);
    return pattern;
}

// The finished video takes OUT's place, with the permissions a new file gets.
bool publish(const std::string& partial, const std::string& out) {
    const mode_t mask = umask(0);
    umask(mask);
    return chmod(partial.c_str(), 0666 & ~mask) == 0 && std::rename(partial.c_str(), out.c_str()) == 0;
}

std::string file_tail(const std::string& path) {
    std::ifstream in(path);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

// Renders the frames into ffmpeg; false with a message.
bool render_frames(const VideoOptions& v, Operator& op, cli::ProgramInput& ffmpeg, std::string& error) {
    const cli::RenderOptions& o = v.render;
    std::unique_ptr<gfx::GlDevice> device = gfx::GlDevice::create_offscreen(o.width, o.height, error);
    if (!device) return error = "no headless OpenGL device: " + error, false;
    cli::DeviceRendering rendering(*device, false);
    const long frames = std::max(1L, std::lround(v.seconds * double(v.fps)));
    PreviewCamera camera;
    std::vector<uint32_t> pixels;  // the frames as bgra bytes
    cli::ProgressBar bar("video");
    bool ok = true;
    for (long f = 0; f < frames && ok; ++f) {
        ++rendering.frame_counter;
        const char* label =
            cli::draw_preview_frame(*device, op, camera, o.width, o.height, o.time + double(f) / double(v.fps));
        int32_t w = 0, h = 0;
        if (label) {
            error = "operator '" + o.op_name + "': " + label;
            ok = false;
        } else if (!gfx::read_opaque_frame(*device, pixels, w, h) || w != o.width || h != o.height) {
            error = "cannot read the picture back";
            ok = false;
        } else if (!ffmpeg.write(pixels.data(), pixels.size() * 4)) {
            error = "ffmpeg stopped reading the frames";
            ok = false;
        }
        bar.update(double(f + 1) / double(frames));
    }
    if (ok) bar.finish();
    return ok;
}

int run_video(const cli::Options& given) {
    VideoOptions v;
    std::string error;
    if (!video_options(given, v, error)) return cli::fail(error + "; " + given.usage);
    if (!cli::program_exists("ffmpeg"))
        return cli::fail("ffmpeg is not installed: video needs it (Debian package ffmpeg; scripts/setup.sh installs it)");
    Operator* op = cli::load_operator(v.render.file, v.render.op_name, 0, error);
    if (!op) return cli::fail(error);

    char folder[] = "/tmp/corvane-video-XXXXXX";
    if (!mkdtemp(folder)) return cli::fail("cannot make a temporary folder");
    const std::string wav = std::string(folder) + "/song.wav", log = std::string(folder) + "/ffmpeg.log";
    const std::string partial = temporary_beside(v.render.out);
    int status = 0;
    if (partial.empty()) {
        status = cli::fail("cannot write next to '" + v.render.out + "'");
    } else if (!write_audio(v.render.file, wav, v.render.time + v.seconds, error)) {
        status = cli::fail(error);
    } else {
        const std::string size = std::to_string(v.render.width) + "x" + std::to_string(v.render.height);
        cli::ProgramInput ffmpeg;
        const bool started = ffmpeg.start(
            {"ffmpeg", "-hide_banner", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "bgra", "-video_size", size,
             "-framerate", std::to_string(v.fps), "-i", "pipe:0", "-ss", std::to_string(v.render.time), "-i", wav,
             "-map", "0:v", "-map", "1:a", "-c:v", "libx264", "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest",
             "-f", "mp4", "-y", partial},
            log, error);
        const bool rendered = started && render_frames(v, *op, ffmpeg, error);
        const int ffmpeg_status = started ? ffmpeg.finish() : -1;
        if (!rendered) status = cli::fail(error);
        else if (ffmpeg_status != 0) status = cli::fail("ffmpeg failed:\n" + file_tail(log));
        else if (!publish(partial, v.render.out))
            status = cli::fail("cannot write '" + v.render.out + "'");
    }
    std::error_code ignored;
    if (status != 0 && !partial.empty()) fs::remove(partial, ignored);
    fs::remove_all(folder, ignored);
    if (status == 0) std::printf("%s\n", v.render.out.c_str());
    return status;
}

const cli::CliCommand command("video", {{.words = "video",
                                        .before = "FILE OP",
                                        .options = {{cli::Opt::Seconds, true}, {cli::Opt::Fps}, {cli::Opt::Size},
                                                    {cli::Opt::Time}, {cli::Opt::Out, true, "OUT.mp4"}},
                                        .plain = 2,
                                        .run = run_video}});

}  // namespace
