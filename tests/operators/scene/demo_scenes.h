// Four small engine-driven scenes shared by the picture tests (OpenGL) and the call checks
// (recording device): a lit model through two passes, a Layer2D effect grid, render
// targets with a stretch, and stencil shadow volumes. Each build_* lays its operators out
// on the fixture's page and returns the Engine and the operators the checks look at.
#pragma once
#include "scene_fixture.h"

#include "operators/mesh/mesh_operators.h"
#include "operators/scene/engine_operators.h"
#include "operators/scene/material_operators.h"
#include "operators/scene/scene_operators.h"
#include "operators/texture/texture_operators.h"

#include <cstring>
#include <vector>

struct DemoScenes : SceneFixture {
    static constexpr uint32_t kWidth = 128, kHeight = 96;

    struct Built {
        Operator* engine = nullptr;
        std::vector<Operator*> passes;  // in the order a frame draws them
        Operator* vidtex = nullptr;
    };

    void SetUp() override {
        SceneFixture::SetUp();
        engine_state().main_viewport = {0, 0, kWidth, kHeight, 0.0f, 1.0f};
    }

    static MatPassParams& pass(Operator* op) { return params<MatPassParams>(op->block); }
    static void colour(float (&c)[4], float r, float g, float b, float a) {
        c[0] = r, c[1] = g, c[2] = b, c[3] = a;  // the shader's x, y, z, w: red, green, blue, alpha
    }
    // Stage 0 takes the texture's colour and alpha.
    static void texture_stage(Operator* op) {
        const uint8_t mov_texture[9] = {2, 2, 0, 0, 2, 2, 0, 0, 1};
        std::memcpy(pass(op).tss[0], mov_texture, 9);
    }
    Operator* camera_at(int x, int y, float px, float py, float pz, float pitch_turns) {
        Operator* cam = put(0x10007, x, y);
        CameraParams& c = params<CameraParams>(cam->block);
        c.position[0] = px, c.position[1] = py, c.position[2] = pz;
        c.rotation[0] = pitch_turns;
        return cam;
    }
    Operator* light_at(int x, int y, float px, float py, float pz) {
        Operator* light = put(0x10008, x, y);
        LightParams& l = params<LightParams>(light->block);
        l.position[0] = px, l.position[1] = py, l.position[2] = pz;
        return light;
    }

    // A cylinder lit by one light through a diffuse pass, then a wireframe pass in a
    // constant colour added on top.
    Built build_lit_model() {
        Built b;
        Operator* wire = put(0x50502, 4, 0);
        put(0x30308, 0, 1);
        Operator* lit = put(0x50502, 4, 1);
        put(0x10005, 0, 2);
        put(0x50501, 4, 2);
        put(0x10006, 0, 3, 8);
        Operator* turn = put(0x10002, 0, 4, 8);
        light_at(8, 4, -3, 3, -4);
        camera_at(12, 4, 0, 0, -3.5f, 0);
        put(0x10001, 0, 5, 16);
        b.engine = put(0x60601, 0, 6);
        relink_document();
        params<SceneTransformParams>(turn->block).rotate[0] = 0.1f;
        params<SceneTransformParams>(turn->block).rotate[1] = 0.05f;
        pass(lit).vs_col0 = 16;
        pass(wire).vs_col0 = 1;
        colour(pass(wire).color0, 0.1f, 0.4f, 0.1f, 1);
        pass(wire).fillmode = 2;
        pass(wire).blend_op = 1;
        set_code(*b.engine, "()\nCLEAR(7, 0);\nGATHER(0, 0);\nCAMERA(0, 0);\nFIRST_LIGHT(0, 0);\nRENDER(0, -1);");
        b.passes = {lit, wire};
        return b;
    }

    // A textured Layer2D in Effect mode whose script bends the grid into a wave.
    Built build_effect_grid() {
        Built b;
        Operator* gradient = put(0x20208, 4, 0);
        Operator* rect = put(0x2020A, 4, 1);
        Operator* p = put(0x50502, 0, 2);
        b.vidtex = put(0x40401, 4, 2);
        put(0x50501, 0, 3, 8);
        Operator* layer = put(0x1000A, 0, 4);
        b.engine = put(0x60601, 0, 5);
        relink_document();
        GradientParams& g = params<GradientParams>(gradient->block);
        const uint8_t corners[4][4] = {{255, 40, 40, 255}, {40, 255, 40, 255}, {40, 40, 255, 255}, {255, 255, 40, 255}};
        std::memcpy(g.a, corners[0], 4), std::memcpy(g.b, corners[1], 4);
        std::memcpy(g.c, corners[2], 4), std::memcpy(g.d, corners[3], 4);
        RectParams& r = params<RectParams>(rect->block);
        r.start[0] = r.start[1] = 96;
        r.end[0] = r.end[1] = 160;
        params<VidTexParams>(b.vidtex->block).mode = 4 | 32;  // 64 x 64
        pass(p).vs_pos = 1;
        pass(p).vs_tex0 = 1;
        pass(p).txin0 = 16;
        texture_stage(p);
        Layer2DParams& l = params<Layer2DParams>(layer->block);
        l.mode = 1;
        l.tesselate[0] = 8;
        l.tesselate[1] = 6;
        l.size[0] = 0.8f;
        l.size[1] = 0.8f;
        set_code(*layer, "(&x, &y, &u, &v, cx, cy, sx, sy)\n"
                         "x = cx + (x * 2 - 1) * sx + SIN(y * 6.2832) * 0.15;\n"
                         "y = cy + (y * 2 - 1) * sy;\nRETURN 0;");
        set_code(*b.engine, "()\nCLEAR(7, 0);\nGATHER(0, 0);\nRENDER(0, -1);");
        b.passes = {p};
        return b;
    }

    // A quad drawn into a 32 x 32 render target, stretched over the back buffer, and the
    // target again as the texture of a small quad in the upper right.
    Built build_render_targets() {
        Built b;
        Operator* flat = put(0x50502, 0, 0);
        Operator* textured = put(0x50502, 4, 0);
        put(0x50501, 0, 1);
        put(0x50501, 4, 1);
        Operator* quad = put(0x1000A, 0, 2);
        Operator* corner = put(0x1000A, 4, 2);
        b.engine = put(0x60601, 0, 3, 8);
        relink_document();
        pass(flat).vs_pos = 1;
        pass(flat).vs_col0 = 1;
        colour(pass(flat).color0, 1, 0.5f, 0.1f, 1);
        pass(textured).vs_pos = 1;
        pass(textured).vs_tex0 = 1;
        pass(textured).txin0 = 48;
        texture_stage(textured);
        Layer2DParams& q = params<Layer2DParams>(quad->block);
        q.size[0] = q.size[1] = 0.5f;
        Layer2DParams& c = params<Layer2DParams>(corner->block);
        c.center[0] = c.center[1] = 0.65f;
        c.size[0] = c.size[1] = 0.3f;
        set_code(*b.engine, "()\nDEF_RT(1, 32, 32);\nSET_RT(1);\nCLEAR(7, 0);\nQRENDER(0, -1);\n"
                            "SET_RT(0);\nCLEAR(7, 0);\nSTRETCH(1, 0);\nQRENDER(1, -1);");
        b.passes = {flat, textured};
        return b;
    }

    // A cylinder over a floor, both lit (pass 0); the cylinder's shadow volume counted into
    // the stencil buffer by its front (pass 1) and back faces (pass 2) with the Shadow
    // position fragment; then a full-screen layer darkens where the count is not 0 (pass 3).
    Built build_shadow_volumes() {
        Built b;
        Operator* back = put(0x50502, 12, 0);
        Operator* front = put(0x50502, 12, 1);
        put(0x30301, 0, 1);
        Operator* floor_lit = put(0x50502, 4, 1);
        put(0x10005, 0, 2);
        put(0x50501, 4, 2);
        put(0x30308, 8, 2);
        Operator* lit = put(0x50502, 12, 2);
        put(0x10006, 0, 3, 8);
        put(0x10005, 8, 3);
        put(0x50501, 12, 3);
        Operator* dark = put(0x50502, 24, 3);
        Operator* floor_place = put(0x10002, 0, 4, 8);
        put(0x10006, 8, 4, 8);
        light_at(16, 4, 3, 3.5f, -2.5f);
        camera_at(20, 4, 0, 2.5f, -5, 0.06f);
        put(0x50501, 24, 4);
        put(0x10001, 0, 5, 24);
        put(0x1000A, 24, 5);
        b.engine = put(0x60601, 0, 6, 28);
        relink_document();
        // The plane (0..1 in x and y, facing -z) becomes an 8 x 8 floor at y = -1, facing up.
        SceneTransformParams& f = params<SceneTransformParams>(floor_place->block);
        f.scale[0] = f.scale[1] = 8;
        f.rotate[0] = 0.25f;
        f.translate[0] = -4, f.translate[1] = -1, f.translate[2] = -3;
        for (Operator* p : {floor_lit, lit}) pass(p).vs_col0 = 16;
        for (Operator* p : {front, back}) {
            MatPassParams& s = pass(p);
            s.vs_pos = 16;
            s.colorwrite = 0;
            s.zmode = 0x80 | 0x40 | 2;  // depth test, no writes, less: the lit faces do not count
            s.smode = 0x80 | 8;         // stencil test, always
        }
        pass(front).pass = 1;
        pass(front).culling = 3;  // keeps the front faces
        pass(front).szpass = 7;   // increment
        pass(back).pass = 2;
        pass(back).culling = 2;
        pass(back).szpass = 8;  // decrement
        MatPassParams& d = pass(dark);
        d.pass = 3;
        d.vs_pos = 1;
        d.vs_col0 = 1;
        colour(d.color0, 0, 0, 0, 0.6f);
        d.blend_op = 1;
        d.blend_src = 5;  // source alpha
        d.blend_dst = 6;  // inverse source alpha
        d.zmode = 4;      // no depth test
        d.smode = 0x80 | 6;  // where the count is not 0
        set_code(*b.engine, "()\nCLEAR(7, 0);\nGATHER(0, 0);\nCAMERA(0, 0);\nFIRST_LIGHT(0, 0);\n"
                            "RENDER(0, 0);\nRENDER(0, 1);\nRENDER(0, 2);\nGATHER(1, 1);\nRENDER(1, 3);");
        b.passes = {floor_lit, lit, front, back, dark};
        return b;
    }
};
