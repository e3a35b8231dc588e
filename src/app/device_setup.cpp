#include "app/shell.h"
#include "platform/shell/shell_state.h"
#include "app/vertex_shader.h"
#include "platform/gfx/gl_device.h"
#include "platform/gfx/resource_list.h"

#include <string>

namespace {

struct DeviceHolder {
    std::unique_ptr<gfx::Device> device;
    gfx::PresentParameters params;
};

DeviceHolder& holder() {
    static DeviceHolder h;
    return h;
}

}  // namespace

gfx::PresentParameters& present_params() { return holder().params; }

bool create_device(window::Window& window) {
    gfx::PresentParameters pp;
    pp.back_buffer_width = static_cast<uint32_t>(shell().screen_width);
    pp.back_buffer_height = static_cast<uint32_t>(shell().screen_height);
    pp.back_buffer_format = gfx::D3DFMT_A8R8G8B8;
    pp.back_buffer_count = 1;
    pp.multisample_type = 0;
    pp.swap_effect = gfx::D3DSWAPEFFECT_DISCARD;
    pp.windowed = false;
    pp.enable_auto_depth_stencil = true;
    pp.auto_depth_stencil_format = gfx::D3DFMT_D24S8;
    pp.flags = gfx::D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL;
    pp.refresh_rate = 0;
    pp.presentation_interval = shell().settings.no_vsync ? gfx::D3DPRESENT_INTERVAL_IMMEDIATE
                                                       : gfx::D3DPRESENT_INTERVAL_DEFAULT;
    holder().params = pp;

    std::string error;
    std::unique_ptr<gfx::GlDevice> device = gfx::GlDevice::create_for_window(window.sdl(), pp, error);
    if (!device) {
        window::message_box(error.empty() ? "Invalid call" : error, "Error!", &window);
        return false;
    }
    adopt_device(std::move(device));
    return true;
}

void adopt_device(std::unique_ptr<gfx::Device> device) {
    holder().device = std::move(device);
    shell().device = holder().device.get();
}

// What was made on the device goes before it: an owner keeping an object past this point
// would draw with a dead device's object, perhaps through a new device at the same address.
void release_device() {
    gfx::device_resources_release_all();
    shell().device = nullptr;
    holder().device.reset();
}

gfx::Result create_vertex_shader(const uint32_t* tokens, gfx::VertexShader** result) {
    if (!shell().device) return gfx::D3DERR_INVALIDCALL;
    if (shell().software_vertex_processing) return shell().device->create_vertex_shader(tokens, result);
    uint32_t converted[kVs11MaxTokens];
    // The source is read no further than the converted buffer could ever hold.
    const size_t n = convert_vs_1_1(tokens, kVs11MaxTokens, converted);
    if (n == 0) return gfx::D3DERR_INVALIDCALL;
    return shell().device->create_vertex_shader(converted, result, n);
}
