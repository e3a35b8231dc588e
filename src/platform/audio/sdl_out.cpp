// The SDL2 output: the device's callback copies from the ring and counts the bytes.
#include "platform/audio/audio_out.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace audio {

namespace {

class SdlOut final : public AudioOut {
public:
    // Only an opened device is closed and releases the audio subsystem; a failed open() has
    // already quit the subsystem itself.
    ~SdlOut() override {
        if (device_ == 0) return;
        SDL_CloseAudioDevice(device_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool open() {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        SDL_AudioSpec want{};
        want.freq = kRate;
        want.format = AUDIO_S16LSB;
        want.channels = 2;
        want.samples = 1024;
        want.callback = &SdlOut::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // The device opens paused, so nothing is played until start() has set the ring and
        // unpauses it.
        device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device_ == 0) {
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return false;
        }
        return true;
    }

    void start(std::span<const std::byte> ring) override {
        // The lock keeps the callback from running while ring_ changes, so it never reads a
        // half-assigned span.
        SDL_LockAudioDevice(device_);
        ring_ = ring;
        SDL_UnlockAudioDevice(device_);
        SDL_PauseAudioDevice(device_, 0);
    }

    uint64_t bytes_played() const override { return played_.load(std::memory_order_acquire); }

private:
    // SDL calls this on its audio thread with the userdata set in open(), which is how it reaches
    // the object.
    static void callback(void* self, Uint8* stream, int len) {
        static_cast<SdlOut*>(self)->fill(stream, static_cast<size_t>(len));
    }

    // Copies the next `len` bytes of the looping ring; the count moves only after the
    // copy, so the owner never rewrites bytes still being read.
    void fill(Uint8* stream, size_t len) {
        const uint64_t played = played_.load(std::memory_order_relaxed);
        // Before start() the ring is empty: the device plays silence and the count stays 0.
        if (ring_.empty()) {
            std::memset(stream, 0, len);
            return;
        }
        // The position wraps around the ring: with a 4096-byte ring and 10000 bytes played,
        // copying starts at 1808 and continues from 0 once the ring's end is reached.
        size_t at = static_cast<size_t>(played % ring_.size());
        for (size_t done = 0; done < len;) {
            const size_t n = std::min(len - done, ring_.size() - at);
            std::memcpy(stream + done, ring_.data() + at, n);
            done += n;
            at = 0;
        }
        // The release pairs with the acquire in bytes_played(), so the reads of the ring are
        // finished before the owner can see the new count.
        played_.store(played + len, std::memory_order_release);
    }

    SDL_AudioDeviceID device_ = 0;
    std::span<const std::byte> ring_;
    std::atomic<uint64_t> played_{0};
};

}  // namespace

std::unique_ptr<AudioOut> open_sdl() {
    auto out = std::make_unique<SdlOut>();
    if (!out->open()) return nullptr;
    return out;
}

}  // namespace audio
