/*
 * Picks the SDL2 output when a device opens, otherwise the clock-driven output.
 */
#include "platform/audio/audio_out.h"

namespace audio {

std::unique_ptr<AudioOut> open_output() {
    if (auto device = open_sdl()) return device;
    return open_clock();
}

}  // namespace audio
