// corvane-cli render FILE OP [--time T] [--size WxH] [--camera X,Y,Z,YAW,PITCH]
// [--frames N] -o OUT.png: draws OP headless as the preview panel's body draws it in a
// client area of W x H and writes the picture as a PNG (N pictures, numbered, with
// --frames, 1/60 s apart).
#include "cli/command.h"
#include "cli/progress_bar.h"
#include "cli/op_lookup.h"
#include "cli/render_session.h"
#include "document/operator.h"
#include "editor/preview_draw.h"
#include "operators/texture/frame_writer.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/read_back.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

// "out.png" with frame 7 -> "out7.png".
std::string frame_path(const std::string& out, long frame, bool numbered) {
    if (!numbered) return out;
    const size_t slash = out.find_last_of('/');
    const size_t dot = out.find_last_of('.');
    const size_t at = dot == std::string::npos || (slash != std::string::npos && dot < slash) ? out.size() : dot;
    return out.substr(0, at) + std::to_string(frame) + out.substr(at);
}

bool write_frame(gfx::Device& device, FrameWriter& writer, const std::string& path, std::string& error) {
    std::vector<uint32_t> pixels;
    int32_t w = 0, h = 0;
    if (!gfx::read_opaque_frame(device, pixels, w, h)) return error = "cannot read the picture back", false;
    return writer.write(path, std::move(pixels), w, h, error);
}

int run_render(const cli::Options& given) {
    const cli::RenderOptions o = cli::render_options(given, 800, 600);
    std::string error;
    Operator* op = cli::load_operator(o.file, o.op_name, 0, error);
    if (!op) return cli::fail(error);

    std::unique_ptr<gfx::GlDevice> device = gfx::GlDevice::create_offscreen(o.width, o.height, error);
    if (!device) return cli::fail("no headless OpenGL device: " + error);
    cli::DeviceRendering rendering(*device, true);

    PreviewCamera camera;
    camera.x = o.camera[0];
    camera.y = o.camera[1];
    camera.z = o.camera[2];
    camera.yaw = o.camera[3];
    camera.pitch = o.camera[4];
    const long frames = o.frames > 0 ? o.frames : 1;
    std::string failure;
    {
        std::optional<cli::ProgressBar> bar;  // a flip-book shows its progress on a terminal
        if (o.frames > 0) bar.emplace("rendering");
        FrameWriter writer;
        for (long f = 0; f < frames && failure.empty(); ++f) {
            ++rendering.frame_counter;
            const char* label =
                cli::draw_preview_frame(*device, *op, camera, o.width, o.height, o.time + double(f) / 60.0);
            if (label) failure = "operator '" + o.op_name + "': " + label;
            else if (!write_frame(*device, writer, frame_path(o.out, f, o.frames > 0), error)) failure = error;
            else if (bar) bar->update(double(f + 1) / double(frames));
        }
        if (!writer.finish(error) && failure.empty()) failure = error;
        if (bar && failure.empty()) bar->finish();
    }  // an unfinished bar ends its line before the message
    return failure.empty() ? 0 : cli::fail(failure);
}

const cli::CliCommand command("render", {{.words = "render",
                                         .before = "FILE OP",
                                         .options = {{cli::Opt::Time}, {cli::Opt::Size}, {cli::Opt::Camera},
                                                     {cli::Opt::Frames}, {cli::Opt::Out, true, "OUT.png"}},
                                         .plain = 2,
                                         .run = run_render}});

}  // namespace
