// minimal_demo: writes examples/minimal/work.opg, the smallest demo worth a player: one
// Flat texture shown over the screen by a Layer 2D, and one Engine that clears the screen
// and renders that layer. The size-optimised player of its export shows what the player
// costs when a demo uses almost nothing.
//
//   build/tools/minimal_demo examples/minimal/work.opg
#include "showcase_builder.h"

namespace {

// Texture-stage bytes: colour op, arg1, arg2, arg0, alpha op, arg1, arg2, arg0, result.
enum : int { kSelect = 2, kTexture = 2 };

void build(DocumentBuilder& b) {
    // Texture colours are stored blue, green, red, alpha.
    Node& flat = b.op("Flat", {}, ":loader").set("Color", {160, 90, 40, 255});
    Node& pass = b.op("MatPass")
                     .set("vs_pos", {1})
                     .set("vs_tex0", {1})
                     .set("txin0", {16})
                     .set("tss0", {kSelect, kTexture, 0, 0, kSelect, kTexture, 0, 0, 0});
    Node& layer = b.op("Layer2D", {&b.op("Material", {&pass, &b.op("VidTex", {&flat})})}).set("Size", {0.8, -0.8});
    Node& engine = b.op("Engine", {&layer}, ":root")
                       .text("Code", "()\nclear(7, 0);\ngather(0, 0);\nrender(0, -1);\nreturn 0;\n");
    b.page("texture", {&flat});
    b.page("demo", {&engine});
}

}  // namespace

int main(int argc, char** argv) { return write_demo(argc, argv, "minimal_demo", build); }
