// showcase: writes the demo examples/showcase/work.opg, about a minute on the built-in
// song in three scenes that an Engine each draws and a Demo sequences by the bar:
//   1  a displaced blob over a tiled floor, its stencil shadow cast by an orbiting light,
//      seen from a camera flying a spline path;
//   2  a ring of bent pillars drawn into a render target, shown through a Layer 2D whose
//      script ripples it, with the logo on top;
//   3  a field of instanced chrome blobs in fog, breathing with a ChannelAnim, seen from a
//      second spline path.
// Every texture operator makes one of the four textures. Channel 0 is the time in bars;
// each scene's Time gives it a local 0..1 time on channel 20.
//
//   build/tools/showcase examples/showcase/work.opg
#include <string>

#include "document/page.h"
#include "showcase_builder.h"

namespace {

// Texture-stage bytes: colour op, arg1, arg2, arg0, alpha op, arg1, arg2, arg0, result.
enum : int { kSelect = 2, kModulate = 4, kModulate2x = 5, kAdd = 7 };
enum : int { kDiffuse = 0, kCurrent = 1, kTexture = 2 };

// Texture colours are stored blue, green, red, alpha (the pixels' memory order).
std::vector<double> rgb(int r, int g, int b) { return {double(b), double(g), double(r), 255}; }

// Shader constants c8 ("Color 0") and c9 are x, y, z, w = red, green, blue, alpha.
struct Scenes {
    DocumentBuilder& b;
    Node *marble = nullptr, *tiles = nullptr, *logo = nullptr, *sky = nullptr;
    Node *vt_marble = nullptr, *vt_tiles = nullptr, *vt_logo = nullptr, *vt_sky = nullptr;
    Node *floor = nullptr, *blob = nullptr, *pillar = nullptr, *twist = nullptr;

    Node& texture(const char* name, Node& tree) { return b.op("Color", {&tree}, name).set("Mode", {0}); }
    Node& video(const char* name, Node* texture) { return b.op("VidTex", {texture}, name); }

    // The four textures; every texture operator makes part of one.
    void textures() {
        marble = &texture(":tex.marble",
                          b.op("Distort",
                               {&b.op("Clouds").set("Color 1", rgb(40, 30, 80)).set("Color 2", rgb(230, 220, 255))
                                     .set("LevCount", {6}).set("Seed", {3}),
                                &b.op("Clouds").set("Color 1", rgb(0, 0, 0)).set("Color 2", rgb(255, 255, 255))
                                     .set("Level", {1}).set("Seed", {9})})
                              .set("Height", {90}));
        Node& pixels = b.op("Pixels", {&b.op("Flat").set("Color", rgb(60, 50, 40))})
                           .set("Color1", rgb(200, 180, 140)).set("Color2", rgb(90, 70, 60)).set("Count", {60});
        Node& grout = b.op("Rect", {&pixels}).set("Color", rgb(30, 30, 30)).set("Start", {0, 0}).set("End", {8, 255});
        tiles = &texture(":tex.tiles",
                         b.op("tex.Add", {&b.op("Blur", {&grout}).set("Width", {4}),
                                          &b.op("Glow").set("Color", rgb(120, 80, 40)).set("Radius", {200, 200})
                                               .set("Alpha", {40})})
                             .set("Mode", {1}));
        Node& words = b.op("Text", {}, "logo.words").set("Height", {56}).set("Position", {14, 96}).set("Flags", {1})
                          .text("Font name", "DejaVu Sans").text("Text", "CORVANE");
        logo = &texture(":tex.logo",
                        b.op("tex.Add", {&b.op("RotZoom", {&words}).set("Rotate", {8}).set("Zoom", {68, 68}),
                                         &b.op("Glow").set("Color", rgb(90, 160, 255)).set("Radius", {250, 60})
                                              .set("Alpha", {120})})
                            .set("Mode", {1}));
        sky = &texture(":tex.sky",
                       b.op("Blend", {&b.op("Gradient").set("A", rgb(30, 10, 60)).set("B", rgb(200, 120, 40))
                                           .set("C", rgb(10, 40, 90)).set("D", rgb(250, 240, 200)),
                                      &b.op("Clouds").set("Color 1", rgb(0, 0, 0)).set("Color 2", rgb(255, 255, 255))
                                           .set("Seed", {5}),
                                      &b.op("Glow").set("Radius", {160, 160})}));
        b.page("textures", {marble, tiles, logo, sky});
        vt_marble = &video(":vt.marble", marble);
        vt_tiles = &video(":vt.tiles", tiles);
        vt_logo = &video(":vt.logo", logo);
        vt_sky = &video(":vt.sky", sky);
        b.page("video textures", {vt_marble, vt_tiles, vt_logo, vt_sky});
    }

    // Meshes through modifiers.
    void meshes() {
        // Plane makes the unit square in x and y, facing -z: laid down, facing up, centred.
        floor = &b.op("mesh.Transform", {&b.op("Plane").set("Tesselate", {16, 16})}, ":mesh.floor")
                     .set("Scale", {16, 16, 1})
                     .set("Rotate", {0.25, 0, 0})
                     .set("Translate", {-8, 0, -8});
        Node& sphere = b.op("Plane").set("Tesselate", {24, 24}).set("Mode", {49});
        Node& lumpy = b.op("Smooth", {&b.op("Displace", {&sphere, marble}).set("Strength", {0.35})}).set("Smooth", {0.5});
        blob = &b.op("mesh.Transform", {&lumpy}, ":mesh.blob").set("Scale", {2.4, 2.4, 2.4}).set("Translate", {-1.2, -1.2, 0});
        Node& column = b.op("Cylinder").set("Tess R", {12}).set("Tess H", {12});
        Node& bent = b.op("Bend", {&b.op("WgtDir", {&column}).set("Start", {0, 0, 0}).set("End", {0, 1, 0})})
                         .set("Range", {1}).set("Angle", {0.15});
        pillar = &b.op("Storage", {&b.op("mesh.Transform", {&bent}).set("Scale", {0.4, 3, 0.4})}, ":mesh.pillar");
        Node& knot = b.op("WgtSphere", {&b.op("Plane").set("Tesselate", {20, 12}).set("Mode", {3})})
                         .set("Center", {0.5, 0, 0}).set("Radius", {0.6, 0.6, 0.6});
        Node& ring = b.op("mesh.Multiply", {&b.op("mesh.Transform", {&knot}).set("Scale", {0.3, 0.3, 0.3})
                                                  .set("Translate", {0, 0.5, 0}).set("Weight", {1})})
                         .set("Count", {3}).set("Rotate", {0, 0.333, 0});
        twist = &b.op("mesh.Add", {&ring, &b.op("Cylinder").set("Tess R", {8}).set("Tess H", {2})}, ":mesh.twist");
        b.page("meshes", {floor, blob, pillar, twist});
    }

    // A textured pass lit by the light the script chose (first_light): c15 times the
    // texture, the light's direction from c14.
    Node& lit_pass(int pass_number, Node* previous, Node* texture_input = nullptr) {
        std::vector<Node*> inputs;
        if (previous) inputs.push_back(previous);
        if (texture_input) inputs.push_back(texture_input);
        return b.op("MatPass", inputs)
            .set("vs_col0", {16})
            .set("vs_tex0", {1})
            .set("txin0", {16})
            .set("tss0", {kModulate2x, kTexture, kDiffuse, 0, kSelect, kTexture, 0, 0, 0})
            .set("Pass", {double(pass_number)});
    }
    // The two halves of a stencil shadow volume: faces turned one way count up where the
    // volume is in front of the scene, the others count down; colour and depth stay.
    Node& shadow_pass(int pass_number, Node* previous, int culling, int operation) {
        return b.op("MatPass", {previous})
            .set("vs_pos", {16})
            .set("colorwrite", {0})
            .set("zmode", {0x80 | 0x40 | 2})  // depth test Less: the lit surface itself is not inside
            .set("smode", {0x80 | 8})
            .set("szpass", {double(operation)})
            .set("culling", {double(culling)})
            .set("Pass", {double(pass_number)});
    }
    // Darkens the picture wherever the stencil is not 0: a full-screen layer multiplying
    // the picture by c8.
    Node& shade_material() {
        Node& pass = b.op("MatPass")
                         .set("vs_pos", {1})
                         .set("vs_col0", {1})
                         .set("Color 0", {0.35, 0.35, 0.45, 1})
                         .set("tss0", {kSelect, kDiffuse, 0, 0, kSelect, kDiffuse, 0, 0, 0})
                         .set("blend_op", {1})
                         .set("blend_src", {1})
                         .set("blend_dst", {3})
                         .set("zmode", {0x04})
                         .set("smode", {0x80 | 6})
                         .set("Pass", {3});
        return b.op("Material", {&pass});
    }

    Node& model(Node* mesh, Node& material) { return b.op("MatLink", {&b.op("Model", {mesh}), &material}); }
    Node& light(double x, double y, double z) { return b.op("Light").set("Position", {x, y, z}).set("Id", {0}); }

    // Scene 1: the blob and its shadow on the tiled floor.
    Node& shadow_scene() {
        Node& floor_material = b.op("Material", {&lit_pass(0, nullptr).set("tss0", {kModulate}), vt_tiles});
        Node& blob_passes = shadow_pass(2, &shadow_pass(1, &lit_pass(0, nullptr), 3, 7), 2, 8);
        Node& blob_material = b.op("Material", {&blob_passes, vt_marble});
        Node& spinning = b.op("scene.Transform", {&model(blob, blob_material)})
                             .set("Translate", {0, 1.6, 0})
                             .animate("Rotate", 1, 0, 0.125)
                             .animate("Rotate", 0, 0, 0.05);
        Node& orbit = b.op("scene.Transform", {&light(3.5, 5, 0)}).animate("Rotate", 1, 0, -0.0625);
        Node& camera = b.op("Spline", {&b.op("Camera").set("Mode", {2})})
                           .set("Mode", {3})
                           .animate("Time", 0, 20, 1)
                           .spline(6, {{0, {0, 3, -9, 0, 0.05, 0}},
                                       {0.35, {-6, 4, -5, 0.15, 0.08, 0}},
                                       {0.7, {-5, 2.5, 4, 0.35, 0.04, 0}},
                                       {1, {3, 3.5, 6, 0.6, 0.06, 0}}});
        Node& shade = b.op("Layer2D", {&shade_material()});
        Node& world = b.op("scene.Add", {&model(floor, floor_material), &spinning, &orbit, &camera, &shade});
        return b.op("Engine", {&world}, ":engine.shadow")
            .text("Code", "()\nclear(7, 0);\ngather(0, 0);\ncamera(0, 0);\nfirst_light(0, 0);\nrender(0, 0);\n"
                          "render(0, 1);\nrender(0, 2);\nrender(0, 3);\nreturn 0;\n");
    }

    // Scene 2: pillars into render target 1, shown rippling through a Layer 2D script.
    Node& target_scene() {
        Node& stone = b.op("Material", {&lit_pass(0, nullptr), vt_marble});
        Node& ring = b.op("scene.Multiply", {&b.op("scene.Transform", {&model(pillar, stone)}).set("Translate", {4, 0, 0})})
                         .set("Count", {10})
                         .set("Rotate", {0, 0.1, 0});
        Node& spinning = b.op("scene.Transform", {&ring}).animate("Rotate", 1, 0, 0.04);
        Node& knots = b.op("scene.Transform", {&model(twist, b.op("Material", {&lit_pass(0, nullptr), vt_sky}))})
                          .set("Scale", {2, 2, 2})
                          .animate("Rotate", 0, 0, 0.1);
        Node& camera = b.op("scene.Transform", {&b.op("Camera").set("Position", {0, 3, -10}).set("Rotation", {0.04, 0, 0})});
        Node& world = b.op("scene.Add", {&spinning, &knots, &light(0, 6, -4), &camera});

        Node& screen_pass = b.op("MatPass")
                                .set("vs_pos", {1})
                                .set("vs_tex0", {1})
                                .set("txin0", {48})
                                .set("tss0", {kSelect, kTexture, 0, 0, kSelect, kTexture, 0, 0, 0});
        Node& ripple = b.op("Layer2D", {&b.op("Material", {&screen_pass})})
                           .set("Mode", {1})
                           .set("Tesselate", {32, 24})
                           .animate("Center", 0, 0, 1)
                           .text("Code",
                                 "(&x, &y, &u, &v, t, cy, sx, sy)\n"
                                 "x = x * 2 - 1;\ny = 1 - y * 2;\n"
                                 "u = u + 0.012 * sin(v * 19 + t * 5);\n"
                                 "v = v + 0.012 * cos(u * 13 + t * 3);\nreturn 0;\n");
        Node& logo_pass = b.op("MatPass")
                              .set("vs_pos", {1})
                              .set("vs_tex0", {1})
                              .set("txin0", {16})
                              .set("tss0", {kSelect, kTexture, 0, 0, kSelect, kTexture, 0, 0, 0})
                              .set("blend_op", {1})
                              .set("blend_src", {2})
                              .set("blend_dst", {2})
                              .set("zmode", {0x04});
        Node& badge = b.op("Layer2D", {&b.op("Material", {&logo_pass, vt_logo})})
                          .set("Center", {0, -0.62})
                          .set("Size", {0.55, -0.3});  // a layer's texture rows run bottom up
        Node& overlay = b.op("scene.Add", {&ripple, &badge});
        return b.op("Engine", {&world, &overlay}, ":engine.target")
            .text("Code", "()\ndef_rt(1, 512, 256);\nset_rt(1);\nclear(7, 0);\ngather(0, 0);\ncamera(0, 0);\n"
                          "first_light(0, 0);\nrender(0, 0);\nset_rt(0);\nclear(7, 0);\ngather(1, 1);\n"
                          "render(1, -1);\nreturn 0;\n");
    }

    // Scene 3: a field of chrome blobs in fog, breathing, from a second flight path.
    Node& field_scene() {
        Node& chrome_pass = b.op("MatPass", {vt_sky})
                                .set("vs_col0", {16})
                                .set("vs_tex0", {3})
                                .set("vs_fog", {1})
                                .set("txin0", {32})
                                .set("tss0", {kAdd, kTexture, kDiffuse, 0, kSelect, kTexture, 0, 0, 0})
                                .set("fogmode", {1})
                                .set("Fog color", {70, 30, 20, 255})
                                .set("Fog params", {-0.06, 1.4, 0})
                                .set("culling", {3});
        Node& chrome = b.op("Material", {&chrome_pass});
        Node& one = b.op("scene.Transform", {&model(blob, chrome)})
                        .set("Scale", {0.6, 0.6, 0.6})
                        .animate("Scale", 1, 21, 0.3)
                        .animate("Rotate", 1, 10, 0.17);
        Node& row = b.op("scene.Multiply", {&one}).set("Count", {7}).set("Translate", {2.2, 0, 0});
        Node& field = b.op("scene.Multiply", {&b.op("scene.Transform", {&row}).set("Translate", {-6.6, 0, 0})})
                          .set("Count", {7})
                          .set("Translate", {0, 0, 2.2});
        Node& breathing = b.op("ChannelAnim", {&field})
                              .set("Mode", {3})
                              .set("Channel", {21})
                              .set("Repeat", {0.5})
                              .animate("Position", 0, 0, 1);
        Node& camera = b.op("Spline", {&b.op("Camera").set("Mode", {2}).set("FOV", {70})})
                           .set("Mode", {3})
                           .animate("Time", 0, 20, 1)
                           .spline(6, {{0, {0, 6, -6, 0, 0.12, 0}},
                                       {0.5, {4, 3, 3, -0.1, 0.08, 0}},
                                       {1, {-2, 1.5, 10, 0.42, 0.04, 0}}});
        Node& world = b.op("scene.Add", {&breathing, &light(0, 8, 6), &camera});
        return b.op("Engine", {&world}, ":engine.field")
            .text("Code", "()\nclear(7, 0);\ngather(0, 0);\ncamera(0, 0);\nfirst_light(0, 0);\nrender(0, -1);\n"
                          "return 0;\n");
    }

    // The Demo: each Engine in its window of bars (channel 0), with its local time on 20.
    void demo() {
        Node& shadow = shadow_scene();
        Node& target = target_scene();
        Node& field = field_scene();
        b.page("shadow", {&shadow});
        b.page("render target", {&target});
        b.page("field", {&field});
        Node& first = b.op("Time", {&shadow}).set("Start", {0}).set("Length", {10}).set("Chan out", {20});
        Node& second = b.op("Time", {&target}).set("Start", {10}).set("Length", {9}).set("Chan out", {20});
        Node& third = b.op("Time", {&field}).set("Start", {19}).set("Length", {10}).set("Chan out", {20});
        b.page("demo", {&b.op("Demo", {&first, &second, &third}, ":root")});
        b.page("loader", {&b.op("tex.Add", {marble, tiles, logo, sky}, ":loader")});
    }
};

}  // namespace

int main(int argc, char** argv) {
    return write_demo(argc, argv, "showcase", [](DocumentBuilder& builder) {
        Scenes scenes{builder};
        scenes.textures();
        scenes.meshes();
        scenes.demo();
    });
}
