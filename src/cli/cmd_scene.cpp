// corvane-cli scene FILE OP [--time T] [--size WxH]: gathers a scene operator into render
// list 0 at a music position and prints the list's items, lights and cameras.
#include "cli/command.h"
#include "cli/op_lookup.h"
#include "cli/render_session.h"
#include "document/animation.h"
#include "document/evaluate.h"
#include "document/operator.h"
#include "music/music.h"
#include "operators/scene/render_state.h"
#include "operators/scene/scene_operators.h"
#include "platform/gfx/recording_device.h"

#include <cstdio>

namespace {

// Prints the 16 elements row by row. %.9g gives enough digits to round-trip a float.
void print_matrix(const char* label, const Matrix& m) {
    std::printf(" %s", label);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) std::printf(" %.9g", double(m.m[r][c]));
}

// The aspect is used only to rebuild each camera's projection; items and lights print as stored.
void print_list(const RenderList& list, float aspect) {
    for (int32_t k = 0; k < list.item_count; ++k) {
        const DrawItem& item = list.items[k];
        // operator_place names the object and material as "page:slot", or "-" when there is none.
        std::printf("item %d object %s material %s", k, cli::operator_place(item.object).c_str(),
                    cli::operator_place(item.material).c_str());
        print_matrix("matrix", item.matrix);
        std::printf(" snapshot %.9g %.9g %.9g %.9g\n", double(item.snapshot[0]), double(item.snapshot[1]),
                    double(item.snapshot[2]), double(item.snapshot[3]));
    }
    for (int32_t k = 0; k < list.light_count; ++k) {
        const LightRecord& l = list.lights[k];
        std::printf("light %d id %u intensity %.9g color %u %u %u %u position %.9g %.9g %.9g\n", k,
                    l.id, double(l.intensity), l.color[0], l.color[1], l.color[2], l.color[3],
                    double(l.position[0]), double(l.position[1]), double(l.position[2]));
    }
    // Only slots that are in use and point at a camera are printed and counted, so the final total
    // can be below kCameraSlots.
    int cameras = 0;
    for (int id = 0; id < kCameraSlots; ++id) {
        const CameraRecord& c = list.cameras[id];
        if (!c.in_use || !c.camera) continue;
        ++cameras;
        std::printf("camera %d op %s", id, cli::operator_place(c.camera).c_str());
        print_matrix("matrix", c.matrix);
        print_matrix("view", camera_view(c));
        // The projection is rebuilt from the camera operator's fov and the --size aspect; with the
        // 1024x768 default, the aspect is 1.333.
        print_matrix("projection", camera_projection(params<CameraParams>(*c.camera).fov, aspect));
        std::printf("\n");
    }
    std::printf("items %d lights %d cameras %d\n", list.item_count, list.light_count, cameras);
}

int run_scene(const cli::Options& given) {
    const cli::RenderOptions o = cli::render_options(given, 1024, 768);
    std::string error;
    Operator* op = cli::load_operator(o.file, o.op_name, CAT_SCENE, error);
    if (!op) return cli::fail(error);

    gfx::RecordingDevice device;
    const cli::DeviceRendering rendering(device, false);
    // Channel 0 gets the music position in bars for --time before invalidating. That way every
    // operator re-evaluates at that position instead of reusing earlier results.
    channels()[0] = music_bars_at(o.time);
    invalidate_document();
    // Emptying list 0 first keeps the printed list to what this one evaluation gathers.
    render_list_clear(0);
    evaluate(op->block);
    // The list is read straight after evaluation, from the shared render state that evaluation
    // filled.
    print_list(render_state().lists[0], float(o.width) / float(o.height));
    return 0;
}

const cli::CliCommand command("scene", {{.words = "scene",
                                        .before = "FILE OP",
                                        .options = {{cli::Opt::Time}, {cli::Opt::Size}},
                                        .plain = 2,
                                        .run = run_scene}});

}  // namespace
