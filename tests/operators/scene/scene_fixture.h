// A document page to build scene, material and engine chains on, rendered through a
// recording device. Operators link to the row above them, as on the page grid.
#pragma once
#include "document/evaluate.h"
#include "document/linking.h"
#include "operators/registry.h"
#include "document/page.h"
#include "document/text_doc.h"
#include "document/animation.h"
#include "operators/mesh/mesh.h"
#include "operators/scene/engine_compute.h"
#include "operators/scene/material_compute.h"
#include "operators/scene/render_state.h"
#include "operators/texture/texture_image.h"
#include "platform/gfx/recording_device.h"
#include "platform/gfx/resource_list.h"
#include "script/compiler.h"
#include "script/convert.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "support/put_operator.h"

struct SceneFixture : ::testing::Test {
    OperatorPage* page = nullptr;
    std::unique_ptr<gfx::RecordingDevice> device = std::make_unique<gfx::RecordingDevice>();

    void SetUp() override {
        render_host() = RenderHost{};
        render_host().device = device.get();
        page = add_page();
    }
    void TearDown() override {
        document().reset();
        engine_state().reset();
        gfx::device_resources_release_all();
        render_host() = RenderHost{};
    }

    Operator* put(int32_t type, int x, int y, int width = 4) { return put_operator(*page, type, x, y, width); }
    // Sets the operator's "Code" text and compiles it.
    static void set_code(Operator& op, const std::string& text) {
        for (const ParamDescriptor* row = op.descriptors; row && row->type != PT_END; ++row) {
            if (row->type != PT_TEXT) continue;
            text_set(*row_text(op, *row), text);
            compile_text_row(op, *row);
            return;
        }
    }
    static RenderList& list(int i = 0) { return render_state().lists[i]; }
    // Gathers the operator into list 0.
    static void gather(Operator* op) {
        render_list_clear(0);
        evaluate(op->block);
    }
};

inline float translation_x(const Matrix& m) { return m.m[3][0]; }
