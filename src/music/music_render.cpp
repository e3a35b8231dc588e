#include "music/music.h"

#include "music/embedded_song.h"
#include "music/sequencer.h"
#include "music/synth.h"
#include "music/worker_pair.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

int16_t music_sample(float x) {
    if (x != x) return 0;  // not a number: silence rather than an undefined conversion
    const float clamped = std::clamp(x, -2.0f, 2.0f);
    return static_cast<int16_t>(static_cast<int32_t>(clamped * 16000.0f));
}

int music_render_threads() { return std::thread::hardware_concurrency() >= 2 ? 2 : 1; }

void music_render_song(const SongData& song, const ProgressFn& progress, int32_t blocks, int threads) {
    std::vector<int16_t>& pcm = music_pcm();
    std::fill(pcm.begin(), pcm.end(), int16_t{0});
    blocks = std::clamp(blocks, 0, kSongBlocks);
    sequencer_reset(song);
    synth_init();
    std::optional<WorkerPair> helper;
    if (threads >= 2 && blocks > 0) {
        try {
            helper.emplace();
        } catch (const std::system_error&) {  // no thread to be had: one thread renders the same
        }
    }
    float out[2 * kBlockFrames];
    for (int32_t i = 0; i < blocks; ++i) {
        if (i % kBlocksPerTick == 0) sequencer_tick();
        if (i % kProgressBlocks == 0 && progress) progress(static_cast<double>(i) / blocks);
        synth_render_block(out, helper ? &*helper : nullptr);
        int16_t* to = pcm.data() + static_cast<size_t>(i) * 2 * kBlockFrames;
        for (int n = 0; n < 2 * kBlockFrames; ++n) to[n] = music_sample(out[n]);
    }
}

bool music_render_song(const ProgressFn& progress) {
    std::string error;
    const std::optional<SongData> song = SongData::parse(embedded_song(), error);
    if (!song) {
        std::fill(music_pcm().begin(), music_pcm().end(), int16_t{0});
        return false;
    }
    music_render_song(*song, progress);
    return true;
}
