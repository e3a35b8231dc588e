#include "music/audition.h"

#include "music/music.h"
#include "music/synth.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr char kLowerRow[] = "ZSXDCVGBHNJM";
constexpr char kUpperRow[] = "Q2W3ER5T6Y7U";
constexpr int kMaxOctave = 8;
constexpr int kTrack = 0;
// The device reads the ring in pieces of up to 1024 frames: the audition writes from
// further ahead than one piece, and a little more than a frame's time on.
constexpr uint64_t kSafeBlocks = 10;
constexpr uint64_t kLeadBlocks = 24;  // 65 ms
// How long the echoes ring on after the last voice ended: 5.4 s, by when their
// feedback has faded them out of hearing.
constexpr int kEchoRingBlocks = 2000;
// Frames without audition_keys after which the held notes are released (the page that
// plays them is no longer drawn).
constexpr int kForgetFrames = 2;

struct AuditionState {
    std::unique_ptr<SynthInstance> synth;  // made at the first call
    HeldKeys held{};
    std::array<int16_t, kAuditionKeys> notes{};  // the note each held key started
    int octave = 4;
    int quiet_blocks = kEchoRingBlocks;  // since the last voice ended
    uint64_t next_block = 0;             // the device block the next audition block goes to
    int frames_unheld = 0;               // music_update_output calls since audition_keys
};

AuditionState& audition() {
    static AuditionState s;
    // The music layer reaches the audition through its hooks from now on.
    [[maybe_unused]] static const bool hooked = [] {
        MusicPartHooks& hooks = music_part_hooks();
        hooks.audition_output = audition_output;
        hooks.audition_reset = audition_reset;
        return true;
    }();
    return s;
}

bool voices_sounding() {
    return std::ranges::any_of(synth_state().voices, [](const SynthVoice& v) { return v.instrument != nullptr; });
}

// The audition's synthesizer, made silent with an empty bank the first time.
SynthInstance& audition_synth() {
    AuditionState& a = audition();
    if (!a.synth) {
        a.synth = std::make_unique<SynthInstance>();
        const SynthScope scope(*a.synth);
        synth_set_bank({});
        synth_init();
    }
    return *a.synth;
}

}  // namespace

int audition_note(uint32_t key, int octave) {
    for (int i = 0; i < 12; ++i) {
        if (key == static_cast<uint8_t>(kLowerRow[i])) return 12 * octave + i;
        if (key == static_cast<uint8_t>(kUpperRow[i])) return 12 * octave + 12 + i;
    }
    return -1;
}

int audition_octave() { return audition().octave; }

void audition_keys(const HeldKeys& held, const InstrumentDef& instrument) {
    AuditionState& a = audition();
    const SynthScope scope(audition_synth());
    SynthState& s = synth_state();
    s.bank[0] = instrument;
    s.params[0] = instrument_params(instrument);
    a.frames_unheld = 0;
    for (int key = 0; key < kAuditionKeys; ++key) {
        const bool down = held[key] && !a.held[key], up = !held[key] && a.held[key];
        a.held[key] = held[key];
        if (down && key == static_cast<int>(kOctaveDownKey)) a.octave = std::max(0, a.octave - 1);
        if (down && key == static_cast<int>(kOctaveUpKey)) a.octave = std::min(kMaxOctave, a.octave + 1);
        const int note = audition_note(static_cast<uint32_t>(key), a.octave);
        if (note < 0) continue;
        if (down) {
            a.notes[key] = static_cast<int16_t>(note);
            synth_note_on(note, 128, kTrack);
            a.quiet_blocks = 0;
        } else if (up) {
            synth_note_off(a.notes[key], kTrack);
        }
    }
}

void audition_render(float* out, int blocks) {
    AuditionState& a = audition();
    if (!a.synth) {
        std::fill(out, out + blocks * 2 * kBlockFrames, 0.0f);
        return;
    }
    const SynthScope scope(*a.synth);
    synth_render_blocks(out, blocks);
    a.quiet_blocks = voices_sounding() ? 0 : std::min(kEchoRingBlocks, a.quiet_blocks + blocks);
}

bool audition_sounding() {
    const AuditionState& a = audition();
    return a.synth && a.quiet_blocks < kEchoRingBlocks;
}

void audition_output() {
    AuditionState& a = audition();
    if (a.synth && ++a.frames_unheld > kForgetFrames && std::ranges::any_of(a.held, [](bool h) { return h; }))
        audition_keys({}, audition_synth().state().bank[0]);
    MusicState& m = music_state();
    if (!m.device || !audition_sounding()) {
        a.next_block = 0;
        return;
    }
    const uint64_t played = m.device->bytes_played() / (4 * kBlockFrames);
    float out[2 * kBlockFrames];
    for (uint64_t b = std::max(a.next_block, played + kSafeBlocks); b < played + kLeadBlocks; ++b) {
        audition_render(out, 1);
        int16_t* block = m.ring.data() + b % kRingBlocks * 2 * kBlockFrames;
        for (int n = 0; n < 2 * kBlockFrames; ++n)
            block[n] = static_cast<int16_t>(std::clamp(block[n] + music_sample(out[n]), -32768, 32767));
        a.next_block = b + 1;
    }
}

void audition_reset() { audition() = AuditionState{}; }
