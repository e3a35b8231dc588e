// Small demos built on a page (operators link to the row above them, as on the grid),
// exported into a fresh folder, and read back by the player's rebuild. The document,
// export state and folder are the export tests' fixture; this adds the engine functions
// and places operators by type name.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "document/flt16.h"
#include "export/export_fixture.h"
#include "export/write_export.h"
#include "operators/scene/engine_compute.h"
#include "player/export_blob.h"
#include "player/graph_rebuild.h"

class PlayerFixture : public ExportFixture {
protected:

    Operator* put(const char* type, int x, int y, int width = 4, const char* name = "") {
        const OperatorType* t = find_operator_type(type);
        EXPECT_NE(t, nullptr) << type;
        return ExportFixture::put(t->id, x, y, width, name);
    }
    static const ParamDescriptor& row(Operator& op, const char* label) {
        for (const ParamDescriptor* r = op.descriptors; r && r->type != PT_END; ++r)
            if (r->label && std::string(r->label) == label && r->edit_offset >= 0 && r->type != PT_CHOICE) return *r;
        ADD_FAILURE() << "no row " << label << " on " << op.type.name;
        return *op.descriptors;
    }
    // Component i of a row, in the edit area (floats as their 16-bit codes).
    static void set(Operator& op, const char* label, int i, double value) {
        const ParamDescriptor& r = row(op, label);
        uint8_t* at = op.values + r.edit_offset + i * r.edit_stride;
        if (r.type == PT_FLOAT) {
            const uint16_t code = flt16_encode(float(value));
            std::memcpy(at, &code, 2);
        } else if (r.type == PT_U16) {
            const uint16_t v = uint16_t(value);
            std::memcpy(at, &v, 2);
        } else {
            *at = uint8_t(value);
        }
        sync_parameters(op);
    }
    static void set_text(Operator& op, const char* label, const std::string& text) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        if (start < text.size()) lines.push_back(text.substr(start));
        ExportFixture::set_text(op, label, std::move(lines));
    }
    static void animate(Operator& op, const char* label, int component, uint8_t channel, float amplitude) {
        const ParamDescriptor& r = row(op, label);
        const int target = r.block_offset + component * r.block_stride;
        ASSERT_TRUE(add_animation(op, target)) << label;
        for (int i = 0; i < op.block.anim_count; ++i)
            if (op.block.anims[i].target == target) {
                op.block.anims[i].channel = channel;
                op.block.anims[i].amplitude_code = flt16_encode(amplitude);
                op.block.anims[i].amplitude = flt16_decode(uint16_t(op.block.anims[i].amplitude_code));
            }
    }

    // A textured plane seen by a camera, lit, drawn by an Engine script, with a scripted
    // layer on top; ":loader" is the texture's VidTex and ":root" the Demo.
    void build_small_demo() {
        Operator* flat = put("Flat", 4, 0);
        set(*flat, "Color", 0, 200);
        set(*flat, "Color", 1, 90);
        set(*flat, "Color", 2, 30);
        set(*flat, "Color", 3, 255);
        put("VidTex", 4, 1, 4, ":loader");
        put("Plane", 0, 2);
        Operator* pass = put("MatPass", 4, 2);
        set(*pass, "tss0", 0, 2);  // colour: select argument 1, the texture
        set(*pass, "tss0", 1, 2);
        set(*pass, "tss0", 4, 2);
        set(*pass, "tss0", 5, 2);
        set(*pass, "vs_tex0", 0, 1);
        set(*pass, "txin0", 0, 32);  // Pass 1: the VidTex input
        put("Model", 0, 3);
        put("Material", 4, 3);
        Operator* layer_pass = put("MatPass", 8, 2);
        set(*layer_pass, "vs_pos", 0, 1);  // orthogonal: the layer's own coordinates
        put("Material", 8, 3);
        put("MatLink", 0, 4, 8);
        Operator* layer = put("Layer2D", 8, 4);
        set(*layer, "Mode", 0, 1);
        set(*layer, "Size", 0, 0.25);
        set(*layer, "Size", 1, 0.25);
        set(*layer, "Tesselate", 0, 4);
        set(*layer, "Tesselate", 1, 4);
        set_text(*layer, "Code", "(&x, &y, &u, &v, cx, cy, sx, sy)\nx = cx + (x - 0.5) * sx * 2;\ny = cy + (y - 0.5) * sy * 2;\nreturn 0;\n");
        Operator* camera = put("Camera", 12, 4);
        set(*camera, "Position", 1, 2);
        set(*camera, "Position", 2, -3);
        set(*camera, "Rotation", 0, 0.08);
        animate(*camera, "Position", 0, 0, 0.5f);
        put("Light", 16, 4);
        put("scene.Add", 0, 5, 20);
        Operator* engine = put("Engine", 0, 6, 20);
        set_text(*engine, "Code", "()\nclear(7, 0);\ngather(0, 0);\ncamera(0, 0);\nrender(0, -1);\nreturn get_chan(0);\n");
        put("Demo", 0, 7, 20, ":root");
        relink_document();
    }

    // Exports the document into dir; false with the message on failure.
    ::testing::AssertionResult export_document() {
        const ExportResult r = export_intro(dir);
        if (!r.ok) return ::testing::AssertionFailure() << r.error;
        return ::testing::AssertionSuccess();
    }
};
