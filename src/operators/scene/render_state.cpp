/*
 * Implements the shared render state: one static RenderState, its matrix stack, the gather-time
 * appenders for draw items, lights and cameras, and a camera's view and projection. Gathering
 * writes to whichever list clear_list last made current and takes the stack top as each record's
 * transform. camera_apply turns a gathered CameraRecord into device view and projection matrices.
 * The frame counter and panel text go through the host's optional hooks.
 */
#include "operators/scene/render_state.h"

#include <cmath>
#include <cstring>

#include "document/operator.h"
#include "operators/scene/scene_operators.h"

RenderState::RenderState() : lists(new RenderList[kRenderListCount]()) { reset(); }

void RenderState::reset() {
    // clear_list makes each list current in turn, leaving list 3 current, so the index is set back
    // to 0 afterwards.
    for (int32_t i = 0; i < kRenderListCount; ++i) clear_list(i);
    current_list = 0;
    std::memset(snapshot, 0, sizeof snapshot);
}

// Clearing also makes that list current, so the gather that follows appends to it.
void RenderState::clear_list(int32_t list) {
    current_list = list;
    RenderList& l = lists[list];
    l.item_count = 0;
    l.light_count = 0;
    std::memset(l.cameras, 0, sizeof l.cameras);
    stack[0] = matrix_identity();
    depth = 1;
    phase = PHASE_GATHER;
    gather_material = nullptr;
}

RenderState& render_state() {
    static RenderState state;
    return state;
}

bool matrix_push(const Matrix& m) {
    RenderState& s = render_state();
    if (s.depth >= kMatrixStackSize) return false;
    // With depth 1 and only the identity below, the new top is m itself; one more push of n gives
    // n·m.
    s.stack[s.depth] = matrix_multiply(m, s.stack[s.depth - 1]);
    ++s.depth;
    return true;
}

void matrix_pop() {
    RenderState& s = render_state();
    if (s.depth > 1) --s.depth;
}

void add_draw_item(ParameterBlock* object) {
    RenderState& s = render_state();
    RenderList& list = s.list();
    if (list.item_count >= kMaxDrawItems) return;
    DrawItem& item = list.items[list.item_count++];
    item.matrix = s.top();
    // The channel snapshot and material are copied at append time, so later material links leave
    // items already gathered unchanged.
    std::memcpy(item.snapshot, s.snapshot, sizeof item.snapshot);
    item.object = object;
    item.material = s.gather_material;
}

void add_light(ParameterBlock& light) {
    RenderState& s = render_state();
    RenderList& list = s.list();
    if (list.light_count >= kMaxLights) return;
    const LightParams& p = params<LightParams>(light);
    LightRecord& r = list.lights[list.light_count++];
    // Only the position is transformed. A light at local (0,0,0) under a translation by (1,0,0) is
    // stored at world (1,0,0).
    const Vec3 world = transform_point({p.position[0], p.position[1], p.position[2]}, s.top());
    r.position[0] = world.x;
    r.position[1] = world.y;
    r.position[2] = world.z;
    r.intensity = p.intensity;
    std::memcpy(r.color, p.color, sizeof r.color);
    r.id = p.id;
}

void add_camera(ParameterBlock& camera) {
    RenderState& s = render_state();
    const uint8_t id = params<CameraParams>(camera).id;
    if (id >= kCameraSlots) return;
    CameraRecord& r = s.list().cameras[id];
    r.matrix = s.top();
    r.in_use = 1;
    r.camera = &camera;
}

void render_list_clear(int32_t list) {
    if (list >= 0 && list < kRenderListCount) render_state().clear_list(list);
}

namespace {

Vec3 cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float length(const Vec3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 scaled(const Vec3& v, float f) { return {v.x * f, v.y * f, v.z * f}; }
Vec3 row(const Matrix& m, int r) { return {m.m[r][0], m.m[r][1], m.m[r][2]}; }

}  // namespace

Matrix view_from_camera_matrix(const Matrix& c) {
    const Vec3 f = row(c, 2), u = row(c, 1), eye = row(c, 3);
    const float fl = length(f);
    // A zero forward row falls back to the +z axis.
    Vec3 z = fl == 0.0f ? Vec3{0, 0, 1} : scaled(f, 1.0f / fl);
    Vec3 x, y;
    const Vec3 uz = cross(u, z);
    const float ul = length(uz);
    if (ul != 0.0f) {
        x = scaled(uz, 1.0f / ul);
        y = scaled(u, 1.0f / ul);  // up scaled by the same length, not re-orthogonalised
    } else {
        // When up is parallel to forward or zero, world up is used, and the side axis is world up
        // × z, which is (z.z, 0, -z.x). A forward along ±y leaves that zero as well.
        y = {0, 1, 0};
        const Vec3 side{z.z, 0, -z.x};
        const float sl = length(side);
        if (sl != 0.0f) {
            x = scaled(side, 1.0f / sl);
        } else {  // no usable direction at all: no rotation
            x = {1, 0, 0};
            z = {0, 0, 1};
        }
    }
    // translation(−eye)·R, R with x, y, z as its columns: the bottom row is −eye·R.
    Matrix view = matrix_identity();
    const Vec3 axes[3] = {x, y, z};
    for (int col = 0; col < 3; ++col) {
        view.m[0][col] = axes[col].x;
        view.m[1][col] = axes[col].y;
        view.m[2][col] = axes[col].z;
        view.m[3][col] = 0.0f - dot(eye, axes[col]);  // no negative zero
    }
    return view;
}

Matrix camera_view(const CameraRecord& record) {
    const CameraParams& p = params<CameraParams>(*record.camera);
    // The camera's own rotation, x then y then z, is followed by its translation. Mode 0 uses only
    // this, mode 2 only the gathered stack matrix, and any other mode both, local first.
    Matrix local = matrix_multiply(matrix_rotation_x(p.rotation[0]), matrix_rotation_y(p.rotation[1]));
    local = matrix_multiply(local, matrix_rotation_z(p.rotation[2]));
    local = matrix_multiply(local, matrix_translation(p.position[0], p.position[1], p.position[2]));
    Matrix c;
    switch (p.mode) {
    case 0: c = local; break;
    case 2: c = record.matrix; break;
    default: c = matrix_multiply(local, record.matrix); break;
    }
    return view_from_camera_matrix(c);
}

Matrix camera_projection(float fov_degrees, float aspect) {
    Matrix p{};
    // fov is the full angle in degrees, halved and converted to radians: 90 gives tan 45° = 1.
    p.m[0][0] = 1.0f / std::tan(fov_degrees * 3.14159265358979f / 360.0f);
    p.m[1][1] = p.m[0][0] * aspect;
    // Depth maps z = 0.01 to 0 and large z towards 0.9999: (0.9999·0.01 − 0.009999)/0.01 = 0, and
    // w takes z.
    p.m[2][2] = 0.9999f;
    p.m[2][3] = 1.0f;
    p.m[3][2] = -0.9999f * 0.01f;
    return p;
}

void camera_apply(gfx::Device& device, const CameraRecord& record, float aspect) {
    // An empty slot sets no transform.
    if (!record.camera) return;
    const Matrix view = camera_view(record);
    const Matrix projection = camera_projection(params<CameraParams>(*record.camera).fov, aspect);
    device.set_transform(gfx::D3DTS_VIEW, &view.m[0][0]);
    device.set_transform(gfx::D3DTS_PROJECTION, &projection.m[0][0]);
}

int32_t render_frame_counter() {
    const int32_t* counter = render_host().frame_counter;
    return counter ? *counter : 0;
}

void render_draw_text(int32_t dx, int32_t dy, uint32_t argb, const char* text) {
    const RenderHost& host = render_host();
    if (host.draw_text) host.draw_text(host.cursor_x + dx, host.cursor_y + dy, argb, text);
}
