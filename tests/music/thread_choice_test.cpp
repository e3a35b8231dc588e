#include "music/thread_choice.h"
#include "platform/thread/worker_pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Runs `chunks` chunks on a clock where a chunk takes `alone` on one thread and what
// `with_helper(chunk)` says on two; returns the chunks that used the helper.
template <typename HelperTime>
std::vector<int> helper_chunks(int chunks, std::chrono::milliseconds alone, HelperTime with_helper) {
    WorkerPair pair;
    ThreadChoice choice(&pair, true);
    ThreadChoice::Clock::time_point now{};
    std::vector<int> used;
    for (int c = 0; c < chunks; ++c) {
        const bool helper = choice.next_chunk(now) != nullptr;
        if (helper) used.push_back(c);
        now += helper ? with_helper(c) : alone;
    }
    return used;
}

TEST(ThreadChoice, TrialsBackOffWhileTheHelperLoses) {
    const auto used = helper_chunks(2000, 10ms, [](int) { return 20ms; });
    // One trial chunk each time, the gaps doubling up to the longest period.
    EXPECT_EQ(used, (std::vector<int>{1, 65, 193, 449, 961, 1473, 1985}));
}

TEST(ThreadChoice, AWonTrialBringsBackTheHelperAndTheShortPeriod) {
    // Loaded until chunk 300, then both threads get a core.
    const auto used = helper_chunks(600, 10ms, [](int c) { return c < 300 ? 20ms : 6ms; });
    // Trials at 1, 65, 193, then 449 wins: from there only each period's first chunk
    // (timed alone) goes without the helper.
    ASSERT_GE(used.size(), 4u);
    EXPECT_EQ(std::vector<int>(used.begin(), used.begin() + 4), (std::vector<int>{1, 65, 193, 449}));
    for (int c = 450; c < 600; ++c) {
        const bool alone_chunk = (c - 448) % ThreadChoice::kPeriod == 0;
        EXPECT_EQ(std::count(used.begin(), used.end(), c), alone_chunk ? 0 : 1) << c;
    }
}

TEST(ThreadChoice, FixedModesNeverTime) {
    WorkerPair pair;
    ThreadChoice two(&pair, false), one(nullptr, true);
    for (int c = 0; c < 100; ++c) {
        EXPECT_EQ(two.next_chunk(ThreadChoice::Clock::time_point{}), &pair);
        EXPECT_EQ(one.next_chunk(ThreadChoice::Clock::time_point{}), nullptr);
    }
}

}  // namespace
