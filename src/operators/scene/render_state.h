// The render state shared by the scene, material and engine operators: the render phase,
// the four render lists and their records, the scene matrix stack and the gather-time
// material. Evaluating a scene chain in the gather phase pushes transforms and appends
// records to the current list; drawing a list later runs each item's object in the draw
// phase (draw_list, operators/scene/material_compute.h).
//
// What the renderer needs from the program's shell (the device, the vertex-shader path,
// the frame counter, where panel text goes) comes through RenderHost, which the shell or
// a headless host fills; nothing here reaches up into the shell.
#pragma once
#include <cstdint>
#include <memory>

#include "operators/mesh/matrix.h"
#include "platform/gfx/device.h"

class ParameterBlock;

enum RenderPhase : int32_t {
    PHASE_GATHER = 1,
    PHASE_SELECT_PASS = 2,
    PHASE_NEXT_PASS = 3,
    PHASE_DRAW = 4,
};

constexpr int kRenderListCount = 4;
constexpr int kMaxDrawItems = 8192;
constexpr int kMaxLights = 32;
constexpr int kCameraSlots = 32;
constexpr int kMatrixStackSize = 128;

// 88 bytes: gathering copies one of these per item.
struct DrawItem {
    Matrix matrix;               // object to world
    float snapshot[4];           // channels 0..3 when its material was linked
    ParameterBlock* object;      // Model, Layer2D or TestModel block, or null
    ParameterBlock* material;    // Material block, or null
};

struct LightRecord {
    float position[3];  // world
    float intensity;
    uint8_t color[4];   // the Light's "Color" bytes in order
    uint8_t id;
};

struct CameraRecord {
    Matrix matrix;               // the stack top when the camera was gathered
    uint32_t in_use;
    ParameterBlock* camera;      // the Camera block, null for an empty slot
};

struct RenderList {
    DrawItem items[kMaxDrawItems];
    int32_t item_count;
    LightRecord lights[kMaxLights];
    int32_t light_count;
    CameraRecord cameras[kCameraSlots];
};

// The shell's side of rendering. Fields left unset fall back to plain behaviour: the
// device's own shader creation, frame 0, no status texts.
struct RenderHost {
    gfx::Device* device = nullptr;
    // Every vertex shader is created here (the shell converts streams to version 1.1
    // when the start-up options ask for it).
    gfx::Result (*create_vertex_shader)(const uint32_t* tokens, gfx::VertexShader** out) = nullptr;
    const int32_t* frame_counter = nullptr;
    // The layout cursor of the panel being drawn: status texts are placed relative to it.
    int32_t cursor_x = 0, cursor_y = 0;
    // Draws one line of text in an ARGB colour at a pixel position (the interface's text
    // drawing, which lives above the operators).
    void (*draw_text)(int32_t x, int32_t y, uint32_t argb, const char* text) = nullptr;
};

struct RenderState {
    RenderPhase phase = PHASE_GATHER;
    int32_t current_list = 0;
    Matrix stack[kMatrixStackSize];
    int32_t depth = 1;
    ParameterBlock* gather_material = nullptr;
    float snapshot[4] = {};
    std::unique_ptr<RenderList[]> lists;  // kRenderListCount, zeroed
    RenderHost host;

    RenderState();
    // Empty lists, one identity on the stack, phase gather; the host is kept.
    void reset();
    // List 0..3 becomes current and empty, the stack holds one identity, the phase is
    // gather and the gather-time material null.
    void clear_list(int32_t list);
    RenderList& list() { return lists[current_list]; }
    const Matrix& top() const { return stack[depth - 1]; }
};

RenderState& render_state();
inline RenderHost& render_host() { return render_state().host; }

// Pushes M·top (M applies before the current transform). Refused (false, stack unchanged)
// when the stack already holds 128 entries: the caller skips that branch.
bool matrix_push(const Matrix& m);
// Removes the top entry; the bottom entry always stays.
void matrix_pop();

// Appends to the current list; ignored when it is full.
void add_draw_item(ParameterBlock* object);
void add_light(ParameterBlock& light);
// Fills the slot of the Camera's "Id"; ignored for identifiers above 31.
void add_camera(ParameterBlock& camera);

// RenderState::clear_list for an index 0..3; other indices are ignored.
void render_list_clear(int32_t list);

// The view and projection of a camera record for a target of the given aspect ratio,
// and camera_apply, which hands them to the device.
Matrix camera_view(const CameraRecord& record);
Matrix camera_projection(float fov_degrees, float aspect);
void camera_apply(gfx::Device& device, const CameraRecord& record, float aspect);
// The view of a camera matrix C (forward row 2, up row 1, eye row 3).
Matrix view_from_camera_matrix(const Matrix& c);

// The frame counter as the host reports it (0 without one).
int32_t render_frame_counter();
// Text at the layout cursor offset by (dx, dy), through the host.
void render_draw_text(int32_t dx, int32_t dy, uint32_t argb, const char* text);
