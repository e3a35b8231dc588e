// RecordingDevice: a device without pixels. It keeps the full device state and rules
// (defaults, state blocks, loss and reset, object contents in memory) and records every
// call with its arguments, so logic can be tested against what it asked the device.
#pragma once
#include "platform/gfx/device_core.h"

#include <string>
#include <vector>

namespace gfx {

struct RecordedCall {
    std::string name;
    std::vector<uint32_t> args;
};

class RecordingDevice : public DeviceCore {
public:
    explicit RecordingDevice(const PresentParameters& params = default_parameters());
    static PresentParameters default_parameters();  // 1024 x 768, A8R8G8B8, D24S8

    std::vector<RecordedCall> calls;
    // Draws with the state they were made with.
    struct Draw {
        DrawCall call;
        uint32_t fvf;
        VertexShader* shader;
        BaseTexture* textures[MAX_TEXTURE_STAGES];
    };
    std::vector<Draw> draws;
    uint32_t clears = 0, presents = 0;

    size_t count(const std::string& name) const;
    void forget_calls() { calls.clear(); draws.clear(); }

protected:
    void backend_clear(const Rect&, uint32_t, uint32_t, float, uint32_t) override { ++clears; }
    void backend_draw(const DrawCall& call) override;
    void backend_present() override { ++presents; }
    void backend_stretch(Surface&, const Rect&, Surface&, const Rect&) override {}
    void note_call(const char* name, std::initializer_list<uint32_t> args) override;
};

}  // namespace gfx
