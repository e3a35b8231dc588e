/*
 * Implements the recording device's hooks. Each named call is kept with its arguments, and each
 * draw is copied with the fvf, shader and texture stages bound when it was made, so tests can
 * inspect both afterwards.
 */
#include "platform/gfx/recording_device.h"

namespace gfx {

PresentParameters RecordingDevice::default_parameters() {
    PresentParameters p;
    p.back_buffer_width = 1024;
    p.back_buffer_height = 768;
    return p;
}

RecordingDevice::RecordingDevice(const PresentParameters& params) : DeviceCore(params) {
    create_back_buffer();
}

void RecordingDevice::note_call(const char* name, std::initializer_list<uint32_t> args) {
    calls.push_back(RecordedCall{name, std::vector<uint32_t>(args)});
}

void RecordingDevice::backend_draw(const DrawCall& call) {
    Draw d{call, state_.fvf, state_.shader, {}};
    for (uint32_t i = 0; i < MAX_TEXTURE_STAGES; ++i) d.textures[i] = state_.textures[i];
    // Memory vertices do not outlive the call.
    d.call.vertices = nullptr;
    d.call.indices = nullptr;
    draws.push_back(d);
}

size_t RecordingDevice::count(const std::string& name) const {
    size_t n = 0;
    // A bool adds 0 or 1, so n ends as the number of calls whose name matches exactly.
    for (const RecordedCall& c : calls) n += c.name == name;
    return n;
}

}  // namespace gfx
