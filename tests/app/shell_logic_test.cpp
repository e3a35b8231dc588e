#include "app/frame_timing.h"
#include "app/input.h"
#include "platform/shell/shell_state.h"
#include "app/vertex_shader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records what the capture rules do to the cursor as short strings.
struct CursorLog : CursorControl {
    std::vector<std::string> calls;
    void place(int32_t x, int32_t y) override {
        calls.push_back("place " + std::to_string(x) + "," + std::to_string(y));
    }
    void show(bool v) override { calls.push_back(v ? "show" : "hide"); }
};

struct ShellTest : ::testing::Test {
    CursorLog cursor;
    void SetUp() override {
        shell().reset();
        shell().window_x = 10;
        shell().window_y = 20;
    }
    void send(window::Message::Kind kind, uint32_t key, int32_t x = 0, int32_t y = 0) {
        window::Message m;
        m.kind = kind;
        m.key = key;
        m.x = x;
        m.y = y;
        main_window_message(m, cursor);
    }
};

using M = window::Message;

TEST_F(ShellTest, CaptureHidesAtCentreAndReturnsToFrozenPosition) {
    send(M::MouseMove, 0, 100, 50);
    send(M::ButtonDown, 1, 100, 50);
    EXPECT_EQ(cursor.calls, (std::vector<std::string>{"hide", "place 522,404"}));
    EXPECT_EQ(shell().mouse_buttons, 1u);
    EXPECT_EQ(shell().mouse_pressed, 1u);

    cursor.calls.clear();
    send(M::MouseMove, 0, 515, 380);  // 3 right, 4 up of the centre (512, 384)
    send(M::MouseMove, 0, 512, 384);  // the warp back to the centre adds nothing
    EXPECT_EQ(shell().mouse_dx, 3);
    EXPECT_EQ(shell().mouse_dy, -4);
    EXPECT_EQ(shell().mouse_x, 100);  // frozen while captured
    EXPECT_EQ(cursor.calls, (std::vector<std::string>{"place 522,404"}));

    cursor.calls.clear();
    send(M::ButtonUp, 1);
    EXPECT_EQ(cursor.calls, (std::vector<std::string>{"place 110,70", "show"}));
    EXPECT_EQ(shell().mouse_buttons, 0u);
    EXPECT_EQ(shell().mouse_pressed, 0u);
    EXPECT_EQ(shell().mouse_dx, 0);
    EXPECT_EQ(shell().mouse_dy, 0);
}

TEST_F(ShellTest, RightWhileLeftKeepsTheCaptureUntilTheLastRelease) {
    send(M::ButtonDown, 1);
    cursor.calls.clear();
    send(M::ButtonDown, 2);
    EXPECT_TRUE(cursor.calls.empty());  // no second hide or re-centre
    EXPECT_EQ(shell().mouse_buttons, 3u);

    send(M::MouseMove, 0, 520, 384);
    cursor.calls.clear();
    send(M::ButtonUp, 1);  // right still held: capture goes on, motion kept
    EXPECT_TRUE(cursor.calls.empty());
    EXPECT_EQ(shell().mouse_dx, 8);
    EXPECT_EQ(shell().mouse_buttons, 2u);

    send(M::ButtonUp, 2);
    EXPECT_EQ(cursor.calls.back(), "show");
    EXPECT_EQ(shell().mouse_dx, 0);
}

TEST_F(ShellTest, KeysCharactersAndMovesAreStored) {
    send(M::KeyDown, 0x41);
    send(M::Char, 'a');
    send(M::Move, 0, 0x1FFFF, -3);  // signed 16-bit halves
    EXPECT_EQ(shell().last_key, 0x41u);
    EXPECT_EQ(shell().last_char, uint32_t('a'));
    EXPECT_EQ(shell().window_x, -1);
    EXPECT_EQ(shell().window_y, -3);
}

TEST(FrameTiming, FramesPerSecondUpdatesAfterMoreThanOneSecondAndCarriesTheRest) {
    shell().reset();
    for (int i = 0; i < 4; ++i) account_frame_rate(0.25f);
    EXPECT_EQ(shell().frames_per_second, 0);  // exactly 1.0 is not "more than one second"
    account_frame_rate(0.5f);
    EXPECT_EQ(shell().frames_per_second, 5);
    EXPECT_FLOAT_EQ(shell().fps_accumulator, 0.5f);
    EXPECT_EQ(shell().fps_frames, 0);
}

TEST(FrameTiming, ProgressPresentsOnlyWhenItMovedEnough) {
    shell().reset();
    struct Step { float fraction; bool presents; };
    const Step steps[] = {{0.0f, true}, {0.005f, false}, {0.01f, true}, {0.01f, false}, {1.0f, true}};
    for (const Step& s : steps) {
        const float p = progress_to_present(s.fraction);
        EXPECT_EQ(p >= 0, s.presents) << s.fraction;
        if (p >= 0) shell().last_progress = p;
    }
}

TEST(VertexShader11, InstructionsKeepParametersWithLengthCleared) {
    const uint32_t source[] = {
        0xFFFE0200,              // vs_2_0
        0x02000001, 0xA, 0xB,    // mov with two parameter tokens
        0x00000000,              // nop, no parameters
        0x0000FFFF,
    };
    uint32_t out[kVs11MaxTokens];
    const size_t n = convert_vs_1_1(source, std::size(source), out);
    const std::vector<uint32_t> got(out, out + n);
    EXPECT_EQ(got, (std::vector<uint32_t>{0xFFFE0101, 0x00000001, 0xA, 0xB, 0, 0x0000FFFF}));
}

TEST(VertexShader11, RefusesStreamsThatEndEarlyOrDoNotFit) {
    uint32_t out[kVs11MaxTokens];
    const uint32_t no_end[] = {0xFFFE0200, 0x00000001};
    EXPECT_EQ(convert_vs_1_1(no_end, std::size(no_end), out), 0u);
    const uint32_t cut_parameters[] = {0xFFFE0200, 0x03000001, 0xA};
    EXPECT_EQ(convert_vs_1_1(cut_parameters, std::size(cut_parameters), out), 0u);
    std::vector<uint32_t> long_stream(400, 0x00000000);
    long_stream[0] = 0xFFFE0200;
    long_stream.back() = 0x0000FFFF;
    EXPECT_EQ(convert_vs_1_1(long_stream.data(), long_stream.size(), out), 0u);
}

}  // namespace
