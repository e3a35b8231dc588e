// Fixed sizes of the synthesizer and the byte layout of an instrument definition.
#pragma once
#include <array>
#include <cstdint>

namespace synth_layout {
// One instrument: eight unit records of 8 bytes (type, two reserved, mode, p0..p3),
// then the voice controls, envelopes, LFOs, modulation slots and polyphony.
constexpr int kUnitBytes = 8;
constexpr int kUnitType = 0;
constexpr int kUnitMode = 3;
constexpr int kUnitP0 = 4;
constexpr int kVolume = 64;
constexpr int kPan = 65;
constexpr int kShortSend = 66;
constexpr int kLongSend = 67;
constexpr int kEnvelope0 = 68;  // attack, decay, sustain, sustain half-life, release half-life
constexpr int kEnvelope1 = 73;
constexpr int kLfo0 = 79;       // polarity mode, rate, phase offset, depth
constexpr int kLfo1 = 84;
constexpr int kModSlots = 88;   // source, destination, amount
constexpr int kPolyphony = 136;
}  // namespace synth_layout

constexpr int kSampleRate = 44100;
constexpr int kBlockFrames = 120;
constexpr int kVoices = 32;
constexpr int kTracks = 16;
constexpr int kBankSlots = 100;
constexpr int kUnitsPerInstrument = 8;
constexpr int kModSlotCount = 16;
constexpr int kModSources = 17;
constexpr int kInstrumentBytes = 137;
constexpr int kWaveLength = 4096;
constexpr int kWaveNotes = 128;
constexpr int kEchoLength = 48000;
constexpr int kEchoBlocks = kEchoLength / kBlockFrames;
constexpr int kMaxVoicesPerTrack = 8;

// 120/44100 s, one block of note age.
constexpr float kBlockSeconds = 120.0f / 44100.0f;

using InstrumentDef = std::array<uint8_t, kInstrumentBytes>;
using InstrumentParams = std::array<float, kInstrumentBytes>;
