/*
 * Carries out the script-callable engine functions against one process-wide EngineState. That
 * state holds render targets 1..4 as device textures, the main viewport and aspect, the chosen
 * camera and a light-search cursor. engine_compute runs an Engine's compiled script with
 * current_engine pointing at that Engine, so gather calls can evaluate its inputs into render
 * lists, and render calls hand those lists to draw_list with the camera applied. Each function
 * truncates its double arguments with whole, ignores out-of-range values and returns 0, except
 * that a light search returns 1 on a match. A target must be defined with eng_def_rt before
 * eng_set_rt or eng_stretch can use it.
 */
#include "operators/scene/engine_compute.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "document/animation.h"
#include "document/evaluate.h"
#include "document/operator.h"
#include "operators/scene/engine_operators.h"
#include "operators/scene/material_compute.h"
#include "operators/texture/texture_upload.h"
#include "platform/gfx/resource_list.h"
#include "script/bindings.h"
#include "script/compiler.h"
#include "script/convert.h"
#include "script/script_call.h"

using namespace gfx;

namespace {

// Truncation towards zero, with values beyond the 32-bit range (and NaN) mapped to a
// number no engine function accepts.
int32_t whole(double v) {
    // Written as a negated range test so NaN, which fails every comparison, also lands here; e.g.
    // whole(3.9) is 3, whole(-2.5) is -2 and whole(3e9) is INT32_MIN, which every range check
    // below rejects.
    if (!(v > -2147483648.0 && v < 2147483648.0)) return INT32_MIN;
    return int32_t(v);
}

bool input_in_range(int32_t i) {
    const ParameterBlock* engine = engine_state().current_engine;
    // current_engine is set only while engine_compute runs a script, so outside that every input
    // index counts as out of range; empty input slots are rejected too.
    return engine && i >= 0 && i < engine->input_count && engine->inputs[i];
}

// Surface of target 0 (the back buffer) or 1..4; null when there is none.
Surface* target_surface(Device& d, int32_t t) {
    // Both getters hand back a counted reference, so every caller releases the surface; t must
    // already be checked to lie in 0..4, because targets is indexed without a bound.
    Surface* s = nullptr;
    if (t == 0) {
        if (failed(d.get_back_buffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &s))) return nullptr;
        return s;
    }
    Texture* tex = engine_state().targets[t].texture;
    if (!tex || failed(tex->get_surface_level(0, &s))) return nullptr;
    return s;
}

Rect target_rect(int32_t t) {
    const EngineState& e = engine_state();
    // The main viewport's origin and size become a rectangle, e.g. x 0, y 0, 1024 by 768 gives {0,
    // 0, 1024, 768}; texture targets always use their full size.
    if (t == 0) {
        const Viewport& v = e.main_viewport;
        return {int32_t(v.x), int32_t(v.y), int32_t(v.x + v.width), int32_t(v.y + v.height)};
    }
    return {0, 0, int32_t(e.targets[t].width), int32_t(e.targets[t].height)};
}

void apply_camera() {
    Device* d = render_host().device;
    const EngineState& e = engine_state();
    if (!d) return;
    if (e.camera.camera) {
        camera_apply(*d, e.camera, e.aspect);
        return;
    }
    // Without a chosen camera, the view is the identity and the projection a 90-degree one at the
    // current target's aspect.
    const Matrix view = matrix_identity();
    const Matrix projection = camera_projection(90.0f, e.aspect);
    d->set_transform(D3DTS_VIEW, &view.m[0][0]);
    d->set_transform(D3DTS_PROJECTION, &projection.m[0][0]);
}

// N is an engine function's number: install binds call<N> to EngineFunction(N), so a
// specialisation's position decides which script function reaches which eng_ function, and each
// reads only as many arguments as its function takes.
template <int N>
double call(const double* a);
template <> double call<0>(const double* a) { return eng_gather(a[0], a[1]); }
template <> double call<1>(const double* a) { return eng_render(a[0], a[1]); }
template <> double call<2>(const double* a) { return eng_clear(a[0]); }
template <> double call<3>(const double* a) { return eng_get_chan(a[0]); }
template <> double call<4>(const double* a) { return eng_set_chan(a[0], a[1]); }
template <> double call<5>(const double* a) { return eng_set_rt(a[0]); }
template <> double call<6>(const double* a) { return eng_def_rt(a[0], a[1], a[2]); }
template <> double call<7>(const double* a) { return eng_stretch(a[0], a[1]); }
template <> double call<8>(const double* a) { return eng_camera(a[0], a[1]); }
template <> double call<9>(const double* a) { return eng_qrender(a[0], a[1]); }
template <> double call<10>(const double* a) { return eng_set_first_light(a[0], a[1]); }
template <> double call<11>(const double*) { return eng_set_next_light(); }

}  // namespace

void EngineState::reset() {
    // The targets are released before the assignment, which would otherwise drop the only pointers
    // to the device textures.
    for (RenderTarget& t : targets) device_resource_release(&t.texture);
    *this = EngineState{};
}

EngineState& engine_state() {
    static EngineState state;
    return state;
}

void release_rendering() {
    // Runs first so the target textures are released and nulled through their own pointers before
    // the blanket release of every device resource.
    engine_state().reset();
    release_cube_normalizer();
    gfx::device_resources_release_all();
    // With the host emptied, every function here that checks render_host().device becomes a no-op
    // until a device is attached again.
    render_host() = RenderHost{};
}

BaseTexture* render_target_texture(int32_t index) {
    // Target 0 is the back buffer and has no texture, so it yields null like any index outside
    // 1..4.
    return index >= 1 && index <= 4 ? engine_state().targets[index].texture : nullptr;
}

double eng_gather(double list, double input) {
    const int32_t i = whole(input);
    if (!input_in_range(i)) return 0;
    // The list is emptied first, so afterwards it holds only what evaluating this input adds.
    render_list_clear(whole(list));
    evaluate(*engine_state().current_engine->inputs[i]);
    return 0;
}

double eng_render(double list, double pass) {
    apply_camera();
    // The filter stays in force after the call; a negative pass lets matpass_compute select every
    // pass.
    material_state().pass_filter = whole(pass);
    draw_list(whole(list));
    return 0;
}

double eng_clear(double flags) {
    // Only the low three flag bits reach the device clear; depth is cleared to 1.0 and stencil to
    // 0.
    if (Device* d = render_host().device)
        d->clear(0, nullptr, uint32_t(whole(flags)) & 7, 0xFF000000u, 1.0f, 0);
    return 0;
}

double eng_get_chan(double channel) {
    const int32_t c = whole(channel);
    // Channels outside the range read as 0.
    return c >= 0 && c < kChannelCount ? channels()[c] : 0.0;
}

double eng_set_chan(double channel, double value) {
    const int32_t c = whole(channel);
    // The value is narrowed to float; writes to channels outside the range are dropped.
    if (c >= 0 && c < kChannelCount) channels()[c] = float(value);
    return 0;
}

double eng_set_rt(double target) {
    const int32_t t = whole(target);
    Device* d = render_host().device;
    EngineState& e = engine_state();
    if (!d || t < 0 || t > 4) return 0;
    Surface* s = target_surface(*d, t);
    if (!s) return 0;
    // The local surface reference is dropped once the device has the target, and the viewport then
    // follows the chosen target.
    d->set_render_target(0, s);
    s->release();
    const Viewport v = t == 0 ? e.main_viewport : Viewport{0, 0, e.targets[t].width, e.targets[t].height, 0, 1};
    d->set_viewport(v);
    // The aspect feeds apply_camera's default projection, e.g. a 512 by 256 target gives 2.0; a
    // zero height falls back to 1.
    e.aspect = v.height ? float(v.width) / float(v.height) : 1.0f;
    return 0;
}

double eng_def_rt(double target, double width, double height) {
    const int32_t t = whole(target), w = whole(width), h = whole(height);
    Device* d = render_host().device;
    if (!d || t < 1 || t > 4) return 0;
    RenderTarget& rt = engine_state().targets[t];
    // Redefining a target with the same size keeps the existing texture and its contents.
    if (rt.texture && rt.width == uint32_t(w) && rt.height == uint32_t(h)) return 0;
    device_resource_release(&rt.texture);
    // The size is zeroed before creation so a failed or skipped creation leaves the target empty;
    // a width or height of 0 or less just deletes it.
    rt.width = rt.height = 0;
    if (w <= 0 || h <= 0) return 0;
    if (succeeded(create_texture(*d, uint32_t(w), uint32_t(h), 0,
                                 D3DUSAGE_RENDERTARGET | D3DUSAGE_AUTOGENMIPMAP, D3DFMT_A8R8G8B8,
                                 D3DPOOL_DEFAULT, &rt.texture)) &&
        rt.texture) {
        rt.width = uint32_t(w);
        rt.height = uint32_t(h);
    }
    return 0;
}

double eng_stretch(double source, double destination) {
    const int32_t s = whole(source), t = whole(destination);
    Device* d = render_host().device;
    // Copying a target onto itself is refused.
    if (!d || s == t || s < 0 || s > 4 || t < 0 || t > 4) return 0;
    Surface* from = target_surface(*d, s);
    Surface* to = target_surface(*d, t);
    // The blit covers each side's whole rectangle, so differing sizes are scaled; if either
    // surface is missing nothing is copied, but whichever one was obtained is still released.
    if (from && to) {
        const Rect a = target_rect(s), b = target_rect(t);
        d->stretch_rect(from, &a, to, &b, D3DTEXF_NONE);
    }
    if (from) from->release();
    if (to) to->release();
    return 0;
}

double eng_camera(double list, double camera) {
    const int32_t l = whole(list), c = whole(camera);
    if (l < 0 || l >= kRenderListCount || c < 0 || c >= kCameraSlots) return 0;
    // The record is copied and stays the current camera until the next eng_camera or the next
    // engine_compute.
    engine_state().camera = render_state().lists[l].cameras[c];
    return 0;
}

double eng_qrender(double input, double pass) {
    const int32_t n = whole(input);
    if (!input_in_range(n)) return 0;
    // Render list 3 serves as a scratch list: it is cleared, filled from the input and drawn with
    // the given pass filter in one call.
    render_list_clear(3);
    evaluate(*engine_state().current_engine->inputs[n]);
    return eng_render(3, pass);
}

double eng_set_first_light(double list, double light) {
    EngineState& e = engine_state();
    e.light_list = whole(list);
    e.light_id = whole(light);
    // The cursor restarts at the list's first light, so this call finds the first match and
    // eng_set_next_light continues after it.
    e.light_cursor = 0;
    return eng_set_next_light();
}

double eng_set_next_light() {
    EngineState& e = engine_state();
    // Before any eng_set_first_light, light_list is -1, so searches report no light.
    if (e.light_list < 0 || e.light_list >= kRenderListCount) return 0;
    const RenderList& l = render_state().lists[e.light_list];
    // The search resumes at the cursor and skips lights whose id differs.
    for (; e.light_cursor < l.light_count; ++e.light_cursor) {
        const LightRecord& r = l.lights[e.light_cursor];
        if (r.id != e.light_id) continue;
        std::memcpy(material_state().light_position, r.position, sizeof r.position);
        // Intensity scales all four colour components, e.g. 255 keeps the colour and 51 multiplies
        // it by 0.2; the colour goes to vertex shader constant c15, while set_item_constants turns
        // the copied position into c14 for each item.
        const float scale = r.intensity / 255.0f;
        const float color[4] = {r.color[0] * scale, r.color[1] * scale, r.color[2] * scale, r.color[3] * scale};
        if (Device* d = render_host().device) d->set_vertex_shader_constant_f(15, color, 1);
        // Moving past the match lets the next call find the following light with the same id, so a
        // script can loop while the result is 1.
        ++e.light_cursor;
        return 1;
    }
    return 0;
}

namespace {
template <int... I>
void install(std::integer_sequence<int, I...>) {
    (engine_functions().set(EngineFunction(I), &call<I>), ...);
}
}  // namespace

void install_engine_functions() { install(std::make_integer_sequence<int, kEngineBindingCount>()); }

void engine_compute(ParameterBlock& block) {
    const auto* code = static_cast<const ScriptCodeSlot*>(slot_pointer(params<EngineParams>(block).code));
    // An Engine whose code is missing or not callable draws the script error instead of running.
    if (!script_callable(code)) {
        render_draw_text(0, 12, 0xFFFFFFFF, script_error());
        return;
    }
    EngineState& e = engine_state();
    // Each run starts without a camera, on the back buffer, and with all four render lists empty.
    e.camera = CameraRecord{};
    eng_set_rt(0);
    for (int32_t list : {0, 1, 2, 3, 0}) render_list_clear(list);
    // current_engine is set only for the duration of the call, which is what lets eng_gather and
    // eng_qrender reach this Engine's inputs.
    e.current_engine = &block;
    const ia32::CallResult r = script_call(*code, {});
    e.current_engine = nullptr;
    if (r.ok) {
        char text[64];
        // A successful run shows its result as text, e.g. 2.5 appears as -- 2.500000 --.
        std::snprintf(text, sizeof text, "-- %lf --", r.value);
        render_draw_text(24, 0, 0xFFFFFFFF, text);
    } else {
        render_draw_text(0, 12, 0xFFFFFFFF, script_error());
    }
    // The back buffer is bound again so whatever draws after the script does not land in a texture
    // target.
    eng_set_rt(0);
}

void demo_compute(ParameterBlock& block) {
    // Inputs are evaluated in their order, skipping empty slots.
    for (int i = 0; i < block.input_count; ++i)
        if (block.inputs[i]) evaluate(*block.inputs[i]);
}

void render_project_loaded() {
    // Render, material and camera state refer to blocks of the old document, so all of it is
    // forgotten, and current_engine is cleared for the same reason.
    render_state().reset();
    material_state().reset();
    engine_state().camera = CameraRecord{};
    engine_state().current_engine = nullptr;
}
