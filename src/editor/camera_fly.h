// Free flight for the preview camera and for camera paths recorded in splines. The left
// button turns with the mouse and flies with W/S (forward, back), A/D (sideways) and R/F
// (up, down) in the horizontal direction of the yaw; the right button turns and orbits the
// origin at the current distance; the middle button rolls. Q puts the camera at the origin,
// E back at (0, 0, -5); both level it. Speed and mouse sensitivity are the main panel's
// Cam Speed and Cam MSens; motion scales with the frame time.
#pragma once
#include <cstdint>

// Each pointer may be null (that value is not flown). `unit` is one full turn of the
// angles: 360 for degrees, 1 for turns. Buttons are the widget input of the panel being
// drawn; the mouse motion used is consumed.
void camera_fly(float* x, float* y, float* z, float* yaw, float* pitch, float* roll, float unit);

// Whether a key (virtual-key code) is held at this moment: the window layer's query unless
// a test puts its own here; null puts the window layer's back. The editor's one held-key
// query (camera flight, the grid's W).
using KeyHeldQuery = bool (*)(uint32_t vk);
void set_key_held_query(KeyHeldQuery query);
bool key_held(uint32_t vk);
