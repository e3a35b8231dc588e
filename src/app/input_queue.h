// The frame loop's input queue. The shell's input state holds one press, one key and one
// character at a time, and the widgets read them once per frame; a frame that takes long
// would otherwise see several clicks as one and a press released within it as nothing.
// So messages wait here and reach the input state in order, each frame taking as many as
// it can without one overwriting input that no frame has seen yet: a second press, a
// release of a press not yet seen, a second key or character, or the cursor moving away
// from a pending press or key. A key-down and its character travel together, as the
// system sends them. Every frame takes at least one message, so the queue always drains.
#pragma once
#include "app/input.h"
#include "platform/window/window.h"

#include <cstddef>
#include <deque>

class InputQueue {
public:
    void push(const window::Message& m) { queue_.push_back(m); }
    bool empty() const { return queue_.empty(); }
    size_t size() const { return queue_.size(); }

    // Takes the window's pending messages, at most `limit` of them.
    void pump(const window::Window& w, size_t limit = 4096);

    // Hands the messages the next frame can take to the shell's input state, in order.
    // True when one of them asks the program to end (a close request is never held back).
    bool deliver(CursorControl& cursor);

private:
    // What this frame's messages have put into the input state so far.
    struct Seen {
        bool press = false, release = false, motion = false, key = false, character = false;
    };
    static bool must_wait(const window::Message& m, const Seen& seen);
    static void note(const window::Message& m, Seen& seen);

    std::deque<window::Message> queue_;
};
