// The rendered song as 16-bit PCM, its WAV file, and the looping audio output that plays
// it and tells the music time.
#pragma once
#include "music/song_data.h"
#include "platform/audio/audio_out.h"
#include "platform/base/function_ref.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct SongRenderTarget;

constexpr int32_t kSongBlocks = 125952;
constexpr int32_t kSongFrames = kSongBlocks * kBlockFrames;  // 15114240
constexpr int32_t kRingBlocks = 200;
constexpr int32_t kRingFrames = kRingBlocks * kBlockFrames;  // 24000
constexpr int32_t kBeatFrames = 23040;

// Channel 0 as the music clock sets it: the time in bars, a hair early, so that an event
// on a bar's first beat is not yet passed when that beat is heard. From the song's beats,
// or from the seconds it has played.
inline float music_bars(double beats) { return float(beats * 0.25 - 0.000001); }
inline float music_bars_at(double seconds) { return music_bars(seconds * audio::kRate / kBeatFrames); }
constexpr int32_t kProgressBlocks = 100;
constexpr const char* kSongWavPath = "song.wav";

struct MusicState {
    std::vector<int16_t> pcm;                   // the song, interleaved left/right
    int32_t position;                           // frame of the next block to queue
    int32_t next_ring_block;
    bool playing;
    std::array<int16_t, 2 * kRingFrames> ring;
    std::unique_ptr<audio::AudioOut> device;
    // The project's own song as song bytes; empty: the built-in song plays.
    std::vector<uint8_t> own_song;

    // Silent song, not playing, no device, the built-in song.
    void reset();
};

MusicState& music_state();
// The editor's parts of the music layer, the background render of an edited song
// (song_rerender.h) and the audition of an instrument (audition.h), are reached from the
// layer's core only through these hooks, which each part sets when it is first used: a
// program that never uses them (the player) links none of their code.
struct MusicPartHooks {
    void (*rerender_stop)() = nullptr;  // ends the background render: something else writes the PCM
    void (*rerender_poll)() = nullptr;  // once per frame
    // Set while full renders keep checkpoints: a full render starts on `target` (whose
    // checkpoints the part then takes), and one of `song` has ended.
    void (*take_checkpoints)(SongRenderTarget& target) = nullptr;
    void (*song_rendered)(std::span<const uint8_t> song) = nullptr;
    void (*audition_output)() = nullptr;  // once per frame, after the song's blocks are queued
    void (*audition_reset)() = nullptr;
};
MusicPartHooks& music_part_hooks();
// Ends the background render of an edited song, if there is one.
inline void music_stop_background_render() {
    if (const auto stop = music_part_hooks().rerender_stop) stop();
}

// The PCM buffer: kSongFrames stereo frames, silent until filled.
std::vector<int16_t>& music_pcm();

// One synthesizer sample as PCM: clamped to -2..2, times 16000, truncated toward zero.
int16_t music_sample(float x);

using ProgressFn = FunctionRef<void(double)>;

// Two threads when the processor has two cores or more, and while the second one pays.
constexpr int kRenderThreadsAuto = 0;

// The song that plays: the project's own, else the built-in one.
std::span<const uint8_t> music_song_bytes();
// Renders the song that plays into the PCM buffer, as start-up does. False (the song
// stays silent) only if its bytes do not form a song.
bool music_render_song(const ProgressFn& progress);
// Renders the first `blocks` blocks of `song` through the sequencer and synthesizer into
// the PCM buffer (the rest stays silent), reporting the share done every 100 blocks. One
// thread, two (more count as two) or the automatic choice give the same samples.
void music_render_song(const SongData& song, const ProgressFn& progress,
                       int32_t blocks = kSongBlocks, int threads = kRenderThreadsAuto);

// The 44-byte RIFF/WAVE header for `data_bytes` of 16-bit stereo at 44100 Hz.
std::array<uint8_t, 44> wav_header(uint32_t data_bytes);
// Fills the PCM buffer from a WAV file: skips the 44-byte header, reads up to the song's
// size, leaves the rest silent. A file that cannot be opened or read leaves the song
// silent and returns false, with the reason in `error`.
bool music_load_wav(const std::string& path, std::string& error);
// Writes the header and the first `frames` frames of the PCM buffer. False, with the reason
// in `error`, when the file cannot be written; an existing file is then left as it was.
bool music_save_wav(const std::string& path, int32_t frames, std::string& error);

// Opens the audio device (or the clock-driven stand-in) and starts the endless ring.
void music_open_output();
// The same on a given device (tests drive a fake clock through it).
void music_open_output(std::unique_ptr<audio::AudioOut> device);
// Refills the ring up to the block the device is playing. Once per frame.
void music_update_output();
void music_play_from(int beat);
void music_stop();
// The song position being heard, in beats; 0 when not playing.
float music_time();
