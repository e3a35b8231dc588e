// Camera flight: what one call does to the camera for the buttons, keys, mouse motion and
// frame time of that frame.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "document/flt16.h"
#include "editor/camera_fly.h"
#include "editor/editor_state.h"
#include "platform/shell/shell_state.h"
#include "ui/ui_state.h"

namespace {

// The keys the fake query reports as held, one character per virtual-key code; TearDown empties it
// so one case's keys never reach the next.
std::string held_keys;
// Reports a key as held only when its code is below 128 and its character is in held_keys; with
// held_keys "SDR", 'W' is not held and 'D' is.
bool fake_key_held(uint32_t vk) { return vk < 128 && held_keys.find(char(vk)) != std::string::npos; }

struct Pose {
    float x, y, z, yaw, pitch, roll;
};

// One call's inputs and the pose it should leave. Across the cases, button bit 1 flies with the
// keys and turns with the mouse, 2 orbits, 4 rolls. unit is a full turn in the angle's units (360
// degrees or 1 turn), so a pixel turns unit/3600: 360 pixels at unit 1 give 0.1 turn. The pitched
// orbit keeps the length 5 of (3, 0, -4): 450 pixels give 45 degrees and the point (0, 5 sin 45°,
// -5 cos 45°).
struct FlyCase {
    const char* what;
    Pose start;
    uint32_t buttons;
    const char* keys;
    int32_t dx, dy;
    float frame_time;
    float unit;
    Pose want;
};

// Cam Speed 8 and Cam MSens 1 throughout (the settings' initial values).
const FlyCase fly_cases[] = {
    {"W flies 8 units a second along +z", {0, 0, -5, 0, 0, 0}, 1, "W", 0, 0, 1.0f, 360, {0, 0, 3, 0, 0, 0}},
    {"half a second goes half as far", {0, 0, -5, 0, 0, 0}, 1, "W", 0, 0, 0.5f, 360, {0, 0, -1, 0, 0, 0}},
    {"W follows the yaw", {0, 0, 0, 90, 0, 0}, 1, "W", 0, 0, 1.0f, 360, {8, 0, 0, 90, 0, 0}},
    {"pitch does not tilt the flight", {0, 0, 0, 0, 45, 0}, 1, "W", 0, 0, 1.0f, 360, {0, 0, 8, 0, 45, 0}},
    {"S, D and R", {0, 0, 0, 0, 0, 0}, 1, "SDR", 0, 0, 1.0f, 360, {8, 8, -8, 0, 0, 0}},
    {"A and F", {0, 0, 0, 0, 0, 0}, 1, "AF", 0, 0, 0.25f, 360, {-2, -2, 0, 0, 0, 0}},
    {"no button: keys do not fly", {1, 2, 3, 10, 5, 0}, 0, "WDR", 40, 30, 1.0f, 360, {1, 2, 3, 10, 5, 0}},
    {"the right button turns but does not fly", {0, 0, -5, 0, 0, 0}, 2, "W", 0, 0, 1.0f, 360, {0, 0, -5, 0, 0, 0}},
    {"mouse turns 0.1 degree per pixel", {0, 0, 0, 0, 0, 0}, 1, "", 100, -50, 1.0f, 360, {0, 0, 0, 10, -5, 0}},
    {"in turns, 3600 pixels are one turn", {0, 0, 0, 0, 0, 0}, 1, "", 360, 0, 1.0f, 1, {0, 0, 0, 0.1f, 0, 0}},
    {"yaw past half a turn wraps once", {0, 0, 0, 200, 0, 0}, 1, "", 0, 0, 0.0f, 360, {0, 0, 0, -160, 0, 0}},
    {"yaw below half a turn wraps once", {0, 0, 0, -0.75f, 0, 0}, 1, "", 0, 0, 0.0f, 1, {0, 0, 0, 0.25f, 0, 0}},
    {"pitch stops at straight up", {0, 0, 0, 0, 100, 0}, 1, "", 0, 0, 0.0f, 360, {0, 0, 0, 0, 90, 0}},
    {"pitch stops at straight down", {0, 0, 0, 0, -0.3f, 0}, 1, "", 0, 0, 0.0f, 1, {0, 0, 0, 0, -0.25f, 0}},
    {"right button orbits at the distance", {0, 0, -5, 90, 0, 0}, 2, "", 0, 0, 1.0f, 360, {-5, 0, 0, 90, 0, 0}},
    {"orbit keeps the distance when pitched", {3, 0, -4, 0, 0, 0}, 2, "", 0, 450, 1.0f, 360,
     {0, 3.5355339f, -3.5355339f, 0, 45, 0}},
    {"middle button rolls", {0, 0, 0, 0, 0, 10}, 4, "", 300, 0, 1.0f, 360, {0, 0, 0, 0, 0, 40}},
    {"roll wraps into -180..180", {0, 0, 0, 0, 0, 170}, 4, "", 200, 0, 1.0f, 360, {0, 0, 0, 0, 0, -170}},
    {"roll limits stay degrees in turns", {0, 0, 0, 0, 0, 179}, 4, "", 3600, 0, 1.0f, 1, {0, 0, 0, 0, 0, 180}},
    {"E puts the camera back and levels it", {4, 5, 6, 30, 20, 10}, 0, "E", 0, 0, 1.0f, 360, {0, 0, -5, 0, 0, 0}},
    {"Q puts it at the origin", {4, 5, 6, 30, 20, 10}, 0, "Q", 0, 0, 1.0f, 360, {0, 0, 0, 0, 0, 0}},
    {"Q wins over E", {4, 5, 6, 30, 20, 10}, 1, "QEW", 0, 0, 1.0f, 360, {0, 0, 0, 0, 0, 0}},
};

class CameraFlyTest : public ::testing::TestWithParam<FlyCase> {
protected:
    // Routes camera_fly's key checks to held_keys for every case.
    void SetUp() override { set_key_held_query(fake_key_held); }
    void TearDown() override { held_keys.clear(); }
    // Sets every input camera_fly reads in a frame: the buttons in the toolkit's state, the mouse
    // motion and frame time in the shell's. It is called before each call, so values left from an
    // earlier call never count.
    void prepare(uint32_t buttons, const char* keys, int32_t dx, int32_t dy, float frame_time) {
        ui_state().input.buttons = buttons;
        held_keys = keys;
        shell().mouse_dx = dx;
        shell().mouse_dy = dy;
        shell().frame_time = frame_time;
    }
};

// A tolerance of 1e-4 absorbs the float error that sines and cosines leave in the yaw and orbit
// cases.
TEST_P(CameraFlyTest, OneCall) {
    const FlyCase& c = GetParam();
    prepare(c.buttons, c.keys, c.dx, c.dy, c.frame_time);
    Pose p = c.start;
    camera_fly(&p.x, &p.y, &p.z, &p.yaw, &p.pitch, &p.roll, c.unit);
    EXPECT_NEAR(p.x, c.want.x, 1e-4f);
    EXPECT_NEAR(p.y, c.want.y, 1e-4f);
    EXPECT_NEAR(p.z, c.want.z, 1e-4f);
    EXPECT_NEAR(p.yaw, c.want.yaw, 1e-4f);
    EXPECT_NEAR(p.pitch, c.want.pitch, 1e-4f);
    EXPECT_NEAR(p.roll, c.want.roll, 1e-4f);
    // Motion is expected to be used up only when a button is held; without one, the case just
    // expects the pose unchanged.
    if (c.buttons) {
        EXPECT_EQ(shell().mouse_dx, 0) << "the motion is consumed";
        EXPECT_EQ(shell().mouse_dy, 0);
    }
}

// Test names allow only letters, digits and underscores, so each other character of `what` becomes
// '_': "S, D and R" gives "S__D_and_R".
INSTANTIATE_TEST_SUITE_P(Flight, CameraFlyTest, ::testing::ValuesIn(fly_cases),
                         [](const ::testing::TestParamInfo<FlyCase>& info) {
                             std::string name = info.param.what;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

// The settings steer the flight, and values that are not given are left alone: a spline
// key with three values flies only its position.
TEST_F(CameraFlyTest, SettingsAndAbsentValues) {
    // The settings are kept in 16-bit float form; speed 2 and sensitivity 0.5 replace the initial
    // 8 and 1.
    editor::state().settings.cam_speed = flt16_encode(2.0f);
    editor::state().settings.cam_msens = flt16_encode(0.5f);
    // At speed 2 for one second, W moves z by +2 and R moves y by +2; the 100 pixels have no angle
    // to turn, since the angle pointers are null.
    prepare(1, "WR", 100, 0, 1.0f);
    float x = 0, y = 0, z = 0;
    camera_fly(&x, &y, &z, nullptr, nullptr, nullptr, 1);
    EXPECT_FLOAT_EQ(z, 2.0f);
    EXPECT_FLOAT_EQ(y, 2.0f);
    EXPECT_FLOAT_EQ(x, 0.0f);

    // With no frame time nothing moves; 100 pixels at 0.1 degree each, halved by the sensitivity,
    // give 5 degrees of yaw, and the 40 pixels have no pitch to change.
    prepare(1, "", 100, 40, 0.0f);
    float yaw = 0;
    camera_fly(nullptr, nullptr, nullptr, &yaw, nullptr, nullptr, 360);
    EXPECT_FLOAT_EQ(yaw, 5.0f);

    // With the pitch missing, the right button leaves the position where it was, while the full
    // pose moves from (0, 0, -5) to (-5, 0, 0).
    prepare(2, "", 0, 0, 1.0f);  // orbiting needs the whole position and both angles
    float ox = 0, oy = 0, oz = -5, oyaw = 90;
    camera_fly(&ox, &oy, &oz, &oyaw, nullptr, nullptr, 360);
    EXPECT_FLOAT_EQ(ox, 0.0f);
    EXPECT_FLOAT_EQ(oz, -5.0f);

    // E works without a button; memcmp over all six floats shows it writes only the three values
    // it has pointers to, leaving 4, 5, 6 after them.
    prepare(0, "E", 0, 0, 1.0f);
    float key_values[6] = {1, 2, 3, 4, 5, 6};
    camera_fly(&key_values[0], &key_values[1], &key_values[2], nullptr, nullptr, nullptr, 1);
    const float want[6] = {0, 0, -5, 4, 5, 6};
    EXPECT_EQ(std::memcmp(key_values, want, sizeof want), 0);
}

}  // namespace
