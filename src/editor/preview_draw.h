// The body of the operator preview: what it draws into the panel's client area for each
// category of operator (scenes with the preview camera and markers, engine pictures in
// a centred 2:1 viewport, meshes as weight-coloured wireframes, textures and video
// textures as 1:1 images). The panel and the command-line renderer both draw through it.
#pragma once
#include <cstdint>
#include <functional>

#include "platform/gfx/device.h"

class Operator;

struct PreviewCamera {
    float x = 0, y = 0, z = -5;
    float yaw = 0, pitch = 0;  // degrees
    float fov = 90;            // horizontal, degrees
};

struct PreviewClient {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// How textures are shown: the colour, or the alpha channel as grey; `controls`, when set,
// runs once the texture operator has produced its image (before it is drawn), draws the
// panel's controls for it and says where the image goes: its top-left corner and the
// size it is drawn at (0: its own size, 1:1; otherwise at the client's corner, 1:1).
struct TexturePlace {
    int32_t x = 0, y = 0;
    int32_t width = 0, height = 0;
};
struct TextureView {
    bool alpha = false;
    std::function<TexturePlace(const uint32_t* image)> controls;
};

// Clears the client area and sets the preview camera's view and projection.
void preview_camera(gfx::Device& device, const PreviewCamera& camera, const PreviewClient& client);

// Draws the operator's preview into the client rectangle (the viewport is set to it and
// put back to the full screen afterwards). Returns null, or the status text the panel
// shows instead ("Invalid linking", "Unknown type" ...).
const char* preview_draw(gfx::Device& device, Operator& op, const PreviewCamera& camera,
                         const PreviewClient& client, int32_t screen_width, int32_t screen_height,
                         const TextureView& texture_view = {});

// The wireframe colour of a mesh weight (blue, yellow, red), as 0xAARRGGBB.
uint32_t weight_colour(float w);
