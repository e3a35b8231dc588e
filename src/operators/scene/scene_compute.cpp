/*
 * Runs the scene operators in the phases of the shared render state. While gathering, grouping
 * blocks (add, transform, multiply, spline, material link) push matrices, channel values or a
 * material and evaluate their inputs. Model, TestModel, Layer2D, Camera and Light blocks append
 * items, cameras and lights to the current list. While drawing, only Model and Layer2D blocks act,
 * sending geometry to the host's device. Model geometry lives in a ModelBuffers held as the
 * operator's extra, and Layer2D effects call a compiled script per grid point into scratch memory.
 */
#include "operators/scene/scene_compute.h"

#include <algorithm>
#include <cstring>

#include "document/animation.h"
#include "document/evaluate.h"
#include "document/operator.h"
#include "operators/scene/render_state.h"
#include "operators/scene/scene_operators.h"
#include "operators/spline/spline.h"
#include "operators/texture/texture_image.h"
#include "platform/gfx/resource_list.h"
#include "script/compiler.h"
#include "script/convert.h"
#include "script/script_call.h"

namespace {

constexpr uint32_t kLayerVertexFormat = gfx::D3DFVF_XYZ | gfx::D3DFVF_TEX1;  // 0x102
// layer2d_grid_fits holds both the vertex grid and the index list to this limit.
constexpr size_t kScratchBytes = size_t(1024) * 1024 * 4;

// Position and one texture pair, matching kLayerVertexFormat; both layer draws pass this 20-byte
// stride.
struct LayerVertex {
    float x, y, z, u, v;
};
static_assert(sizeof(LayerVertex) == 20);

bool gathering() { return render_state().phase == PHASE_GATHER; }
// In the select-pass and next-pass phases neither holds: grouping blocks still evaluate their
// inputs, while Camera, Light and TestModel blocks do nothing.
bool drawing() { return render_state().phase == PHASE_DRAW; }

void evaluate_input(ParameterBlock& block, int i) {
    if (i < block.input_count && block.inputs[i]) evaluate(*block.inputs[i]);
}

// Pushes m, evaluates the input and pops; a push the full stack refuses skips the branch.
void gather_under(ParameterBlock& block, const Matrix& m) {
    if (!matrix_push(m)) return;
    evaluate_input(block, 0);
    matrix_pop();
}

void snapshot_channels() {
    // Copies the first four channel values, which add_draw_item then stores with each item.
    std::memcpy(render_state().snapshot, channels().values, sizeof render_state().snapshot);
}

void draw_model(ParameterBlock& block, ModelBuffers& b) {
    gfx::Device* device = render_host().device;
    if (!device || !b.vertices || !b.indices) return;
    device->set_stream_source(0, b.vertices, 0, b.info.stride);
    device->set_fvf(b.info.fvf);
    // Bit 0 is the animated flag that model_compute reads, so it is masked off. Mode 2 draws each
    // vertex as a point without the index buffer.
    const uint8_t mode = params<ModelParams>(block).flags & 0xFE;
    if (mode == 2 || mode == 3) {
        device->draw_primitive(gfx::D3DPT_POINTLIST, 0, uint32_t(b.info.vertex_count));
        return;
    }
    device->set_indices(b.indices);
    device->draw_indexed_primitive(gfx::D3DPT_TRIANGLELIST, 0, 0, uint32_t(b.info.vertex_count), 0,
                                   uint32_t(b.info.triangle_count));
}

void draw_layer_simple(const Layer2DParams& p) {
    gfx::Device* device = render_host().device;
    if (!device) return;
    const float cx = p.center[0], cy = p.center[1], sx = p.size[0], sy = p.size[1];
    // Size is a half extent: center (0,0) and size (1,1) span −1..1, with u and v running 0..1
    // across the corners.
    const LayerVertex quad[4] = {
        {cx - sx, cy - sy, 0, 0, 0},
        {cx + sx, cy - sy, 0, 1, 0},
        {cx + sx, cy + sy, 0, 1, 1},
        {cx - sx, cy + sy, 0, 0, 1},
    };
    device->set_fvf(kLayerVertexFormat);
    device->draw_primitive_up(gfx::D3DPT_TRIANGLEFAN, 2, quad, sizeof(LayerVertex));
}

// Runs the script once per grid point; false (nothing to draw) when a call fails, so a
// runaway script costs one call's budget, not one per vertex.
bool place_grid(const ScriptCodeSlot& code, const Layer2DParams& p, int32_t tx, int32_t ty,
                LayerVertex* vertices) {
    for (int32_t i = 0; i <= ty; ++i)
        for (int32_t j = 0; j <= tx; ++j) {
            // Grid points run 0..1 in steps of 1/tx and 1/ty (tx = 2 gives 0, 0.5, 1). The script
            // may rewrite x, y, u and v through their references and gets centre and size by
            // value.
            double x = double(j) / tx, y = double(i) / ty, u = x, v = y;
            const ia32::CallResult r = script_call(
                code, {ia32::CallArg::ref(&x), ia32::CallArg::ref(&y), ia32::CallArg::ref(&u),
                             ia32::CallArg::ref(&v), ia32::CallArg::val(p.center[0]),
                             ia32::CallArg::val(p.center[1]), ia32::CallArg::val(p.size[0]),
                             ia32::CallArg::val(p.size[1])});
            if (!r.ok) return false;
            // Stored row by row at i·(tx + 1) + j, with z fixed at 0.
            vertices[i * (tx + 1) + j] = {float(x), float(y), 0.0f, float(u), float(v)};
        }
    return true;
}

void fill_grid_indices(int32_t tx, int32_t ty, uint32_t* indices) {
    for (int32_t i = 0; i < ty; ++i)
        for (int32_t j = 0; j < tx; ++j) {
            // Each cell becomes two triangles over its corners e, e+1, e+row and e+row+1. With tx
            // = 1, the first cell yields 0, 1, 2 and 2, 1, 3.
            const uint32_t e = uint32_t(i * (tx + 1) + j);
            const uint32_t row = uint32_t(tx + 1);
            *indices++ = e;
            *indices++ = e + 1;
            *indices++ = e + row;
            *indices++ = e + row;
            *indices++ = e + 1;
            *indices++ = e + row + 1;
        }
}

void draw_layer_effect(const Layer2DParams& p) {
    const auto* code = static_cast<const ScriptCodeSlot*>(slot_pointer(p.code));
    if (!script_callable(code)) {
        // The error text goes 12 pixels below the panel cursor, and nothing is drawn.
        render_draw_text(0, 12, 0xFFFFFFFF, script_error());
        return;
    }
    // Tesselation below 1 counts as 1, which also keeps place_grid's divisions off zero.
    const int32_t tx = std::max<int32_t>(p.tesselate[0], 1), ty = std::max<int32_t>(p.tesselate[1], 1);
    gfx::Device* device = render_host().device;
    if (!device || !layer2d_grid_fits(tx, ty)) return;
    auto* vertices = reinterpret_cast<LayerVertex*>(scratch_a());
    auto* indices = scratch_b();
    if (!vertices || !indices || !place_grid(*code, p, tx, ty, vertices)) return;
    fill_grid_indices(tx, ty, indices);
    device->set_fvf(kLayerVertexFormat);
    device->draw_indexed_primitive_up(gfx::D3DPT_TRIANGLELIST, 0, uint32_t((tx + 1) * (ty + 1)),
                                      uint32_t(2 * tx * ty), indices, gfx::D3DFMT_INDEX32, vertices,
                                      sizeof(LayerVertex));
}

// Spline modes other than Channels: translation and/or rotation from the curves.
Matrix spline_matrix(const SplineData* s, uint8_t mode, float t) {
    auto curve = [&](int j) { return s ? spline_eval(*s, j, t) : 0.0f; };
    Matrix m = matrix_identity();
    int a = 0;
    // With both bits set, as in mode 3, curves 0..2 give the translation and curves 3, 4 and 5 the
    // y, x and z rotations. The rotation is applied before the translation.
    if (mode & 1) {
        m = matrix_translation(curve(0), curve(1), curve(2));
        a = 3;
    }
    if (mode & 2) {
        Matrix r = matrix_multiply(matrix_rotation_x(curve(a + 1)), matrix_rotation_y(curve(a)));
        r = matrix_multiply(r, matrix_rotation_z(curve(a + 2)));
        m = matrix_multiply(r, m);
    }
    return m;
}

void spline_channels(ParameterBlock& block, const SplineParams& p, const SplineData* s) {
    // At most three curves drive the channels named by chan. The old values are put back after the
    // input, so the driven values hold only while it evaluates.
    const int n = s ? std::min(spline_param_count(*s), 3) : 0;
    float saved[3];
    for (int j = 0; j < n; ++j) saved[j] = channels()[p.chan[j]];
    for (int j = 0; j < n; ++j) channels()[p.chan[j]] = spline_eval(*s, j, p.time);
    evaluate_input(block, 0);
    for (int j = 0; j < n; ++j) channels()[p.chan[j]] = saved[j];
}

}  // namespace

ModelBuffers::~ModelBuffers() {
    gfx::device_resource_release(&vertices);
    gfx::device_resource_release(&indices);
}

OperatorExtra* create_model_buffers() { return new ModelBuffers; }
// The block's extra must be the ModelBuffers that create_model_buffers made.
ModelBuffers& model_buffers(ParameterBlock& block) { return static_cast<ModelBuffers&>(*block.op.extra); }

bool layer2d_grid_fits(int32_t cells_x, int32_t cells_y) {
    if (cells_x < 1 || cells_y < 1) return false;
    // For example, 400 × 400 cells need 401²·20 = 3,216,020 vertex bytes and 160,000·24 =
    // 3,840,000 index bytes, both within 4 MiB. 420 × 420 cells need 4,233,600 index bytes and are
    // refused.
    const size_t vertex_bytes = size_t(cells_x + 1) * size_t(cells_y + 1) * sizeof(LayerVertex);
    const size_t index_bytes = size_t(cells_x) * size_t(cells_y) * 6 * sizeof(uint32_t);
    return vertex_bytes <= kScratchBytes && index_bytes <= kScratchBytes;
}

void scene_add_compute(ParameterBlock& block) {
    if (drawing()) return;
    for (int i = 0; i < block.input_count; ++i) evaluate_input(block, i);
}

void scene_transform_compute(ParameterBlock& block) {
    if (drawing()) return;
    const SceneTransformParams& p = params<SceneTransformParams>(block);
    float srt[9];
    std::memcpy(srt, &p, sizeof srt);
    gather_under(block, matrix_from_srt(srt));
}

void scene_multiply_compute(ParameterBlock& block) {
    if (drawing()) return;
    const SceneMultiplyParams& p = params<SceneMultiplyParams>(block);
    float srt[9];
    std::memcpy(srt, &p, sizeof srt);
    const Matrix step = matrix_from_srt(srt);
    const uint16_t count = p.count;
    // Channel 10 holds the copy index during each copy and gets its old value back afterwards.
    // With count 3, the copies see 0, 1 and 2 under I, step and step·step.
    const float saved = channels()[10];
    Matrix a = matrix_identity();
    // Once the list is full, a copy adds no item. After one such copy that added no light
    // either, only the last copy is gathered (a camera keeps the matrix of the last copy
    // that gathered it): a Multiply inside a Multiply then costs what the list holds, not
    // the product of the counts.
    bool idle = false;
    for (uint32_t i = 0; i < count; ++i) {
        if (!idle || i + 1 == count) {
            const bool full_before = render_state().list().item_count >= kMaxDrawItems;
            const int32_t lights = render_state().list().light_count;
            channels()[10] = float(i);
            gather_under(block, a);
            const RenderList& list = render_state().list();
            idle = full_before && list.item_count >= kMaxDrawItems && list.light_count == lights;
        }
        // The matrix advances for skipped copies as well, so the last copy still gets step raised
        // to count − 1.
        a = matrix_multiply(step, a);
    }
    channels()[10] = saved;
}

void test_model_compute(ParameterBlock&) {
    if (gathering()) add_draw_item(nullptr);
}

void model_compute(ParameterBlock& block) {
    ModelBuffers& b = model_buffers(block);
    if (drawing()) {
        draw_model(block, b);
        return;
    }
    gfx::Device* device = render_host().device;
    const bool animated = params<ModelParams>(block).flags & 1;
    const int32_t frame = render_frame_counter();
    // Buffers are rebuilt when they are missing, when the block changed, or when an animated model
    // was last built in another frame; without a device nothing is built.
    if (device && (!b.vertices || !b.indices || (block.flags & BLOCK_CHANGED) ||
                   (animated && b.built_frame != frame))) {
        evaluate_input(block, 0);
        mesh_build_buffers(*device, &b.vertices, &b.indices, b.info);
        b.built_frame = frame;
    }
    // Only the gather phase appends, and only once both buffers exist.
    if (b.vertices && b.indices && gathering()) add_draw_item(&block);
}

void mat_link_compute(ParameterBlock& block) {
    if (drawing() || block.input_count < 2) return;
    // Input 1 is the material and input 0 the scene it applies to. The material and channel
    // snapshot set here go with every item appended while input 0 is evaluated.
    render_state().gather_material = block.inputs[1];
    snapshot_channels();
    evaluate_input(block, 0);
}

void camera_compute(ParameterBlock& block) {
    if (gathering()) add_camera(block);
}

void light_compute(ParameterBlock& block) {
    if (gathering()) add_light(block);
}

void layer2d_compute(ParameterBlock& block) {
    const Layer2DParams& p = params<Layer2DParams>(block);
    if (drawing()) {
        if (p.mode == 1) draw_layer_effect(p);
        else draw_layer_simple(p);
        return;
    }
    if (!gathering() || block.input_count < 1) return;
    RenderState& s = render_state();
    // The layer's own input 0 becomes the material of its one item, and the enclosing material is
    // put back afterwards.
    ParameterBlock* saved = s.gather_material;
    s.gather_material = block.inputs[0];
    snapshot_channels();
    add_draw_item(&block);
    s.gather_material = saved;
}

void scene_spline_compute(ParameterBlock& block) {
    if (drawing()) return;
    const SplineParams& p = params<SplineParams>(block);
    const auto* s = static_cast<const SplineData*>(slot_pointer(p.spline));
    if (p.mode == 0) {
        spline_channels(block, p, s);
        return;
    }
    gather_under(block, spline_matrix(s, p.mode, p.time));
}
