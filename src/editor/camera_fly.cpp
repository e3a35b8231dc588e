/*
 * Turns mouse motion, held keys and the frame time into changes of a camera's position and angles,
 * each reached through an optional pointer. camera_fly reads the speed and sensitivity settings,
 * then turns, flies, orbits, rolls and resets in that order, according to the held mouse buttons
 * and keys. Held keys go through key_held, which a host can replace.
 */
#include "editor/camera_fly.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "document/flt16.h"
#include "editor/editor_state.h"
#include "platform/shell/shell_state.h"
#include "platform/window/window.h"
#include "ui/ui_state.h"

namespace {

float held(char key) { return key_held(uint32_t(key)) ? 1.0f : 0.0f; }

void turn(float* yaw, float* pitch, float sensitivity, float unit) {
    // Example: at sensitivity 1 and unit 360, 10 counts of motion turn 1 degree, so a full turn
    // takes 3600 counts at any unit.
    if (yaw) *yaw += sensitivity * float(shell().mouse_dx) * unit / 3600.0f;
    if (pitch) *pitch += sensitivity * float(shell().mouse_dy) * unit / 3600.0f;
    shell().mouse_dx = shell().mouse_dy = 0;
}

// One step of wrap per call keeps the yaw near -unit/2..unit/2; the pitch stops at straight
// up and down.
void level_angles(float* yaw, float* pitch, float unit) {
    if (yaw) {
        if (*yaw < -unit / 2) *yaw += unit;
        else if (*yaw > unit / 2) *yaw -= unit;
    }
    if (pitch) *pitch = std::clamp(*pitch, -unit / 4, unit / 4);
}

// Forward and sideways follow the yaw only: looking up or down does not tilt the flight.
void fly(float* x, float* y, float* z, const float* yaw, float speed, float unit) {
    const float forward = held('W') - held('S');
    const float side = held('D') - held('A');
    const float up = held('R') - held('F');
    // Example: a yaw of 90 with unit 360 is a quarter turn, so W moves along +x instead of +z.
    const float a = yaw ? *yaw / unit * 2.0f * std::numbers::pi_v<float> : 0.0f;
    const float step = shell().frame_time * speed;
    if (z) *z += (forward * std::cos(a) - side * std::sin(a)) * step;
    if (x) *x += (side * std::cos(a) + forward * std::sin(a)) * step;
    if (y) *y += up * step;
}

void orbit(float* x, float* y, float* z, float yaw, float pitch, float unit) {
    const float r = std::sqrt(*x * *x + *y * *y + *z * *z);
    const float ya = yaw / unit * 2.0f * std::numbers::pi_v<float>;
    const float pa = pitch / unit * 2.0f * std::numbers::pi_v<float>;
    *z = -r * std::cos(ya) * std::cos(pa);
    *x = -r * std::sin(ya) * std::cos(pa);
    *y = r * std::sin(pa);
}

// The roll stays within -180..180 whatever the unit.
void roll_by_mouse(float* roll, float sensitivity, float unit) {
    *roll += sensitivity * float(shell().mouse_dx) * unit / 3600.0f;
    *roll = std::remainder(*roll, 360.0f);
    shell().mouse_dx = shell().mouse_dy = 0;
}

void reset_to(float* x, float* y, float* z, float* yaw, float* pitch, float* roll, float home_z) {
    for (float* v : {x, y, yaw, pitch, roll})
        if (v) *v = 0.0f;
    if (z) *z = home_z;
}

}  // namespace

void set_key_held_query(KeyHeldQuery query) { editor::editor_host().key_held = query; }

bool key_held(uint32_t vk) {
    const KeyHeldQuery query = editor::editor_host().key_held;
    return query ? query(vk) : window::key_held(vk);
}

void camera_fly(float* x, float* y, float* z, float* yaw, float* pitch, float* roll, float unit) {
    const editor::EditorSettings& settings = editor::state().settings;
    const float speed = flt16_decode(settings.cam_speed);
    const float sensitivity = flt16_decode(settings.cam_msens);
    const uint32_t buttons = ui_state().input.buttons;
    // Turning runs first and zeroes the motion, so while the left or right button is also down the
    // middle button's roll gets none.
    if (buttons & 3) turn(yaw, pitch, sensitivity, unit);
    if (buttons & 1) {
        level_angles(yaw, pitch, unit);
        fly(x, y, z, yaw, speed, unit);
    }
    // Orbiting needs the position and both angles, so it is skipped when any of them is null.
    if ((buttons & 2) && x && y && z && yaw && pitch) orbit(x, y, z, *yaw, *pitch, unit);
    if ((buttons & 4) && roll) roll_by_mouse(roll, sensitivity, unit);
    if (held('Q')) reset_to(x, y, z, yaw, pitch, roll, 0.0f);
    else if (held('E')) reset_to(x, y, z, yaw, pitch, roll, -5.0f);
}
