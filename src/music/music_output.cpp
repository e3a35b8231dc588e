#include "music/music.h"

#include <algorithm>
#include <atomic>

MusicState& music_state() {
    static MusicState s;
    return s;
}

MusicPartHooks& music_part_hooks() {
    static MusicPartHooks h;
    return h;
}

namespace {

// Fills the ring block at `next_ring_block` from the song, or with silence when not
// playing or past the song's end.
void refill_block(MusicState& m) {
    int16_t* block = m.ring.data() + static_cast<size_t>(m.next_ring_block) * 2 * kBlockFrames;
    if (m.position >= kSongFrames) m.playing = false;
    if (!m.playing) {
        std::fill(block, block + 2 * kBlockFrames, int16_t{0});
    } else {
        // A background render may be writing the song meanwhile (song_rerender.h).
        int16_t* from = music_pcm().data() + static_cast<size_t>(m.position) * 2;
        for (int n = 0; n < 2 * kBlockFrames; ++n) block[n] = std::atomic_ref(from[n]).load(std::memory_order_relaxed);
        m.position += kBlockFrames;
        if (m.position >= kSongFrames) m.playing = false;
    }
    m.next_ring_block = (m.next_ring_block + 1) % kRingBlocks;
}

// The frame within the ring that the device is playing.
int32_t ring_cursor(const MusicState& m) {
    return static_cast<int32_t>((m.device->bytes_played() / 4) % kRingFrames);
}

}  // namespace

void MusicState::reset() {
    pcm.clear();
    pcm.shrink_to_fit();
    position = 0;
    next_ring_block = 0;
    playing = false;
    ring.fill(0);
    device.reset();
    own_song.clear();
}

std::vector<int16_t>& music_pcm() {
    if (music_state().pcm.empty()) music_state().pcm.assign(static_cast<size_t>(kSongFrames) * 2, 0);
    return music_state().pcm;
}

void music_open_output() { music_open_output(audio::open_output()); }

void music_open_output(std::unique_ptr<audio::AudioOut> device) {
    MusicState& m = music_state();
    m.device.reset();
    m.next_ring_block = 0;
    for (int b = 0; b < kRingBlocks; ++b) refill_block(m);
    m.device = std::move(device);
    m.device->start(std::as_bytes(std::span(m.ring)));
}

void music_update_output() {
    const MusicPartHooks& hooks = music_part_hooks();
    if (hooks.rerender_poll) hooks.rerender_poll();
    MusicState& m = music_state();
    if (!m.device) return;
    const int32_t cursor_block = ring_cursor(m) / kBlockFrames;
    while (m.next_ring_block != cursor_block) refill_block(m);
    if (hooks.audition_output) hooks.audition_output();
}

void music_play_from(int beat) {
    // Beats before the start play from the start; beats past the end play silence.
    const int64_t frame = std::max<int64_t>(0, static_cast<int64_t>(beat) * kBeatFrames);
    music_state().position = static_cast<int32_t>(std::min<int64_t>(frame, kSongFrames));
    music_state().playing = true;
}

void music_stop() { music_state().playing = false; }

float music_time() {
    const MusicState& m = music_state();
    if (!m.playing || !m.device) return 0.0f;
    // With the cursor on a block boundary right after a refill the whole ring is queued:
    // zero counts as a full ring, or the time would jump ahead by one ring length.
    int32_t queued = m.next_ring_block * kBlockFrames - ring_cursor(m);
    if (queued <= 0) queued += kRingFrames;
    return static_cast<float>(m.position - queued) / static_cast<float>(kBeatFrames);
}
