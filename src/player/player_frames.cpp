/*
 * Runs the rebuilt graph's two roots. run_loader evaluates the textures reachable from roots[0],
 * then roots[0] itself, with channel 0 at zero. draw_frame clears the device and evaluates
 * roots[1] each frame, with channel 0 set to the given bars.
 */
#include "player/player_frames.h"

#include <algorithm>
#include <vector>

#include "document/animation.h"
#include "document/evaluate.h"
#include "operators/scene/engine_compute.h"
#include "platform/gfx/device.h"
#include "player/graph_rebuild.h"

void run_loader(PlayerGraph& graph, FunctionRef<void(double)> progress) {
    std::vector<ParameterBlock*> textures;
    std::vector<Operator*> pending{graph.roots[0]};
    std::vector<Operator*> seen;
    while (!pending.empty()) {
        Operator* op = pending.back();
        pending.pop_back();
        // Shared inputs are reached more than once; seen limits each operator to one visit.
        if (std::find(seen.begin(), seen.end(), op) != seen.end()) continue;
        seen.push_back(op);
        if (category_of(op->block.type_code) == CAT_TEXTURE) textures.push_back(&op->block);
        for (int i = 0; i < op->input_count; ++i) pending.push_back(op->inputs[i]);
    }
    channels()[0] = 0;
    invalidate_graph(graph);
    // Textures were found consumers first, so walking the list in reverse evaluates inputs first.
    // With three textures, progress gets 1/4, 2/4 and 3/4, then 1.0 after the loader.
    for (size_t i = textures.size(); i-- > 0;) {
        evaluate(*textures[i]);
        progress(double(textures.size() - i) / double(textures.size() + 1));
    }
    evaluate(graph.roots[0]->block);
    eng_set_rt(0);
    progress(1.0);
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
