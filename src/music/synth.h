// The 32-voice synthesizer: instruments of eight units, two envelopes, two LFOs and a
// modulation matrix per voice, and two stereo echoes shared by all voices. Produces
// blocks of 120 stereo frames at 44100 Hz in single precision.
#pragma once
#include "music/synth_defs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

struct UnitState {
    uint32_t phase;             // the table oscillator's phase, in 1/256 table steps
    std::array<float, 6> mem;   // the other units' phase or filter history
};

// On whole cache lines: with two threads, neighbouring voices may belong to different threads.
struct alignas(64) SynthVoice {
    const InstrumentDef* instrument;   // null while the voice is free
    const InstrumentParams* params;
    int32_t track;
    float pitch;
    float velocity;
    bool released;
    float age;                 // seconds since note-on
    float release_age;         // seconds since note-off
    std::array<float, kModSources> sources;
    std::array<float, 2> lfo_phase;
    std::array<UnitState, kUnitsPerInstrument> units;
    float level;               // output gain reached at the end of the last block planned
};

struct EchoLine {
    int32_t delay;
    float feedback;
    int32_t block;             // 0..kEchoBlocks-1, the region the next block to render writes
    std::array<float, kEchoLength> buffer;
};

enum EchoIndex { kLongLeft, kLongRight, kShortLeft, kShortRight, kEchoLines };

struct SynthTrack {
    uint8_t instrument;
    std::array<uint8_t, 5> controllers;
    std::array<int8_t, kMaxVoicesPerTrack> voices;  // indices into the voice pool
    int32_t voice_count;
};

// Process-wide synthesizer state.
struct SynthState {
    std::array<InstrumentDef, kBankSlots> bank;
    std::array<InstrumentParams, kBankSlots> params;
    std::array<SynthVoice, kVoices> voices;
    std::array<SynthTrack, kTracks> tracks;
    std::array<EchoLine, kEchoLines> echoes;
    uint32_t noise_seed;

    // Everything zero, the bank empty.
    void reset();
};

struct SynthWork;

// A synthesizer of its own, as the audition and a background render have: its state and
// the scratch space its renders work in. Value-initialised, as the process-wide one.
class SynthInstance {
public:
    SynthInstance();
    ~SynthInstance();
    SynthInstance(const SynthInstance&) = delete;
    SynthInstance& operator=(const SynthInstance&) = delete;
    SynthState& state() { return *state_; }
    SynthWork& work() { return *work_; }

private:
    std::unique_ptr<SynthState> state_;
    std::unique_ptr<SynthWork> work_;
};

// While it lives, the calling thread runs `synth` (every call below and synth_state());
// elsewhere threads run the process-wide synthesizer.
class SynthScope {
public:
    explicit SynthScope(SynthInstance& synth);
    ~SynthScope();
    SynthScope(const SynthScope&) = delete;
    SynthScope& operator=(const SynthScope&) = delete;

private:
    SynthInstance* previous_;
};

// The state of the synthesizer the calling thread runs.
SynthState& synth_state();

// Points the bank at an instrument table: consecutive 137-byte definitions fill slots
// 0, 1, ...; the remaining slots are all-zero definitions.
void synth_set_bank(std::span<const uint8_t> instruments);
// Expands the bank into parameters, builds the wave tables, gives track t instrument t,
// frees every voice, clears the echoes and restarts the noise generator.
void synth_init();
void synth_note_on(int pitch, int velocity, int track);
void synth_note_off(int pitch, int track);
class WorkerPair;

// Called with block `block` of `out` as soon as it is final, on the thread that made it
// (two threads hand over different blocks at the same time).
struct FrameSink {
    void (*take)(void* context, int block);
    void* context;
};

// Overwrites `out` (240 floats per block, 120 interleaved left/right frames) with the next
// `blocks` blocks. With a helper thread each thread renders its share of the voices and
// mixes some of the blocks; every sample is the same as without.
void synth_render_blocks(float* out, int blocks, WorkerPair* helper = nullptr, const FrameSink* sink = nullptr);
inline void synth_render_block(float* out) { synth_render_blocks(out, 1); }

// An echo line's blocks: the region the block `ahead` blocks after the current one writes;
// echo_write sets it to `send` plus the feedback from `delay` samples back; echo_advance
// moves the current block on.
float* echo_region(EchoLine& line, int ahead);
void echo_write(EchoLine& line, int ahead, const float* send);
void echo_advance(EchoLine& line, int blocks);

// The parameter record of one instrument definition.
InstrumentParams instrument_params(const InstrumentDef& def);
