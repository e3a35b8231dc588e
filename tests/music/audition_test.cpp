// Playing an instrument from the keyboard: the note of each key, its pitch, its release,
// values heard at once, and the mix into the audio output ahead of the device.
#include "music/audition.h"

#include "music_fixture.h"

#include <cmath>

namespace {

using namespace test_music;

class Audition : public MusicTest {
protected:
    InstrumentDef sine = sine_instrument();

    void SetUp() override {
        MusicTest::SetUp();
        sine[L::kPan] = 128;
        sine[L::kEnvelope0 + 4] = 0;  // release half-life 7.8 ms
    }
    // Holds exactly `keys` this frame.
    void hold(std::initializer_list<uint32_t> keys) {
        HeldKeys held{};
        for (uint32_t k : keys) held[k] = true;
        audition_keys(held, sine);
    }
    static std::vector<float> left(int blocks) {
        std::vector<float> out(size_t(blocks) * 2 * kBlockFrames), l;
        audition_render(out.data(), blocks);
        for (size_t n = 0; n < out.size(); n += 2) l.push_back(out[n]);
        return l;
    }
    // Upward zero crossings per second.
    static double frequency(const std::vector<float>& x) {
        int crossings = 0;
        for (size_t n = 1; n < x.size(); ++n) crossings += x[n - 1] < 0.0f && x[n] >= 0.0f;
        return crossings * double(kSampleRate) / double(x.size());
    }
    static double hertz(int note) { return 440.0 * std::exp2((note - 57) / 12.0); }
};

TEST_F(Audition, EachKeySoundsItsNote) {
    struct Case {
        std::vector<uint32_t> octave_presses;
        uint32_t key;
        int note;
    };
    const Case cases[] = {
        {{}, 'Z', 48}, {{}, 'M', 59}, {{}, 'Q', 60}, {{}, '2', 61}, {{}, 'U', 71}, {{}, 'H', 56},
        {{kOctaveUpKey}, 'Z', 60}, {{kOctaveDownKey, kOctaveDownKey}, 'E', 40},
    };
    for (const Case& c : cases) {
        audition_reset();
        for (uint32_t k : c.octave_presses) {
            hold({k});
            hold({});
        }
        hold({c.key});
        EXPECT_EQ(audition_note(c.key, audition_octave()), c.note);
        left(20);  // the attack
        EXPECT_NEAR(frequency(left(367)), hertz(c.note), hertz(c.note) * 0.02) << char(c.key);
    }
    EXPECT_EQ(audition_note('A', 4), -1);
}

TEST_F(Audition, ReleasingTheKeyEndsTheNote) {
    hold({'Z'});
    left(50);
    EXPECT_TRUE(audition_sounding());
    hold({});
    left(200);  // 0.5 s: the release has long faded, and there is no echo
    const std::vector<float> after = left(10);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float s) { return s == 0.0f; }));
    left(2000);
    EXPECT_FALSE(audition_sounding());
}

TEST_F(Audition, ADraggedValueIsHeardOnTheRingingNote) {
    hold({'Q'});
    left(20);
    sine[L::kUnitP0] = 140;  // an octave up
    hold({'Q'});
    EXPECT_NEAR(frequency(left(367)), hertz(72), hertz(72) * 0.02);
}

// A device whose play position the test sets.
class FakeDevice final : public audio::AudioOut {
public:
    explicit FakeDevice(uint64_t* played) : played_(played) {}
    void start(std::span<const std::byte>) override {}
    uint64_t bytes_played() const override { return *played_; }

private:
    uint64_t* played_;
};

TEST_F(Audition, TheNoteIsMixedIntoTheRingAheadOfTheDevice) {
    uint64_t played = 0;
    music_open_output(std::make_unique<FakeDevice>(&played));
    hold({'Q'});
    played = 30 * kBlockFrames * 4 + 100;  // within block 30
    music_update_output();
    const auto block_sound = [](int block) {
        const int16_t* b = music_state().ring.data() + block * 2 * kBlockFrames;
        return std::any_of(b, b + 2 * kBlockFrames, [](int16_t s) { return s != 0; });
    };
    EXPECT_FALSE(block_sound(31));  // the device may be reading there
    EXPECT_TRUE(block_sound(45));
    EXPECT_FALSE(block_sound(60));  // not yet
    // A frame later the mix goes on where it stopped.
    played += 7 * kBlockFrames * 4;
    music_update_output();
    EXPECT_TRUE(block_sound(60));
}

TEST_F(Audition, NotesHeldWhenThePageIsNoLongerDrawnAreReleased) {
    uint64_t played = 0;
    music_open_output(std::make_unique<FakeDevice>(&played));
    hold({'Q'});
    for (int frame = 0; frame < 3; ++frame) music_update_output();
    left(200);
    const std::vector<float> after = left(10);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](float s) { return s == 0.0f; }));
}

}  // namespace
