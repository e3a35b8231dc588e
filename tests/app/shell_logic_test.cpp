#include "app/frame_timing.h"
#include "app/input.h"
#include "app/input_queue.h"
#include "platform/shell/shell_state.h"
#include "app/vertex_shader.h"

#include <gtest/gtest.h>

#include <ostream>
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

// Input handled after a slow frame can meet the window's answer to a cursor placement
// after a newer placement: the release put the cursor back at (100, 50), so the answer
// to the press's move to the centre says nothing about the mouse, and neither does the
// answer to the release once the next press has taken the cursor to the centre again.
TEST_F(ShellTest, AMoveThatAnswersAnOvertakenPlacementIsNotAMove) {
    send(M::MouseMove, 0, 100, 50);
    send(M::ButtonDown, 1);
    send(M::ButtonUp, 1);
    send(M::MouseMove, 0, 512, 384);  // answers the press's placement
    EXPECT_EQ(shell().mouse_x, 100);
    EXPECT_EQ(shell().mouse_y, 50);
    send(M::ButtonDown, 1);
    send(M::MouseMove, 0, 100, 50);   // answers the release's placement
    EXPECT_EQ(shell().mouse_dx, 0);
    EXPECT_EQ(shell().mouse_dy, 0);
    send(M::ButtonUp, 1);
    send(M::MouseMove, 0, 512, 384);  // stale again
    send(M::MouseMove, 0, 100, 50);   // the newest placement's answer: where the mouse is
    send(M::MouseMove, 0, 512, 384);  // a real move
    EXPECT_EQ(shell().mouse_x, 512);
    EXPECT_EQ(shell().mouse_y, 384);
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

// What one frame saw of the input state, as the widgets read it.
struct Seen {
    uint32_t pressed, buttons;
    int32_t x, y, dx;
    uint32_t key, ch;
    bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Seen& s) {
    return o << "{pressed " << s.pressed << " held " << s.buttons << " at " << s.x << "," << s.y
             << " dx " << s.dx << " key " << s.key << " ch " << s.ch << "}";
}

// Every message arrives before the first frame; each frame takes what the queue hands
// out, sees the input state and, as the toolkit does, uses up presses, motion and keys.
std::vector<Seen> frames_for(const std::vector<M>& messages) {
    CursorLog cursor;
    InputQueue queue;
    for (const M& m : messages) queue.push(m);
    std::vector<Seen> frames;
    while (!queue.empty() && frames.size() < 100) {
        queue.deliver(cursor);
        frames.push_back({shell().mouse_pressed, shell().mouse_buttons, shell().mouse_x, shell().mouse_y,
                          shell().mouse_dx, shell().last_key, shell().last_char});
        shell().mouse_pressed = 0;
        shell().mouse_dx = 0;
        shell().last_key = shell().last_char = 0;
    }
    return frames;
}

TEST_F(ShellTest, TheInputQueueHandsEveryPressKeyAndCharacterToAFrameInOrder) {
    const M move_a{M::MouseMove, 0, 100, 50}, move_b{M::MouseMove, 0, 300, 60};
    const M down{M::ButtonDown, 1, 0, 0}, up{M::ButtonUp, 1, 0, 0};
    const M key_a{M::KeyDown, 'A', 0, 0}, char_a{M::Char, 'a', 0, 0};
    const M key_b{M::KeyDown, 'B', 0, 0}, char_b{M::Char, 'b', 0, 0};
    const M drag{M::MouseMove, 0, 512 + 7, 384};  // 7 right of the capture centre
    struct Case { const char* what; std::vector<M> messages; std::vector<Seen> frames; };
    const Case cases[] = {
        {"a press and its release in one frame are a click", {move_a, down, up},
         {{1, 1, 100, 50, 0, 0, 0}, {0, 0, 100, 50, 0, 0, 0}}},
        // Each release gets a frame of its own before the next press, so that a widget
        // that ends a drag when the button is let go sees it let go.
        {"two clicks at two places are two clicks where they happened",
         {move_a, down, up, move_b, down, up},
         {{1, 1, 100, 50, 0, 0, 0}, {0, 0, 300, 60, 0, 0, 0}, {1, 1, 300, 60, 0, 0, 0},
          {0, 0, 300, 60, 0, 0, 0}}},
        {"a key and its character travel together; the next key waits",
         {key_a, char_a, key_b, char_b},
         {{0, 0, 0, 0, 0, 'A', 'a'}, {0, 0, 0, 0, 0, 'B', 'b'}}},
        {"a drag's motion is seen while the button is held", {move_a, down, drag, up},
         {{1, 1, 100, 50, 7, 0, 0}, {0, 0, 100, 50, 0, 0, 0}}},
        {"a key is handled where it was typed", {move_a, key_a, move_b, key_b},
         {{0, 0, 100, 50, 0, 'A', 0}, {0, 0, 300, 60, 0, 'B', 0}}},
        {"a key typed after a press waits for the press's frame", {move_a, down, key_a},
         {{1, 1, 100, 50, 0, 0, 0}, {0, 1, 100, 50, 0, 'A', 0}}},
        {"moves alone take one frame", {move_a, move_b, move_a}, {{0, 0, 100, 50, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        shell().reset();
        EXPECT_EQ(frames_for(c.messages), c.frames) << c.what;
    }
}

TEST_F(ShellTest, ACloseRequestIsNeverHeldBehindWaitingInput) {
    InputQueue queue;
    for (int i = 0; i < 10; ++i) {
        queue.push({M::ButtonDown, 1, 0, 0});
        queue.push({M::ButtonUp, 1, 0, 0});
    }
    EXPECT_FALSE(queue.deliver(cursor));
    queue.push({M::Close, 0, 0, 0});
    const size_t waiting = queue.size() - 1;
    EXPECT_TRUE(queue.deliver(cursor));
    // The program may ask and go on: the clicks that came before the request still count.
    EXPECT_EQ(queue.size(), waiting);
    EXPECT_FALSE(queue.deliver(cursor));
}

TEST(FrameTiming, FramesPerSecondUpdatesAfterMoreThanOneSecondAndCarriesTheRest) {
    for (int i = 0; i < 4; ++i) account_frame_rate(0.25f);
    EXPECT_EQ(shell().frames_per_second, 0);  // exactly 1.0 is not "more than one second"
    account_frame_rate(0.5f);
    EXPECT_EQ(shell().frames_per_second, 5);
    EXPECT_FLOAT_EQ(shell().fps_accumulator, 0.5f);
    EXPECT_EQ(shell().fps_frames, 0);
}

TEST(FrameTiming, ProgressPresentsOnlyWhenItMovedEnough) {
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
