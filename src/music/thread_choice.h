// Whether the song renderer's helper thread takes part in the next chunk of blocks, in the
// automatic mode. Two threads help only while both get a core: on a busy machine, waiting
// for the helper can cost more than it saves. So the choice times one chunk each way (alone,
// then with the helper) and renders the chunks up to the next trial the faster way; every
// way gives the same samples. While the helper loses, trials come less and less often (the
// period doubles up to kMaxPeriod chunks), so that a loaded machine pays for few slow trial
// chunks; a trial the helper wins brings the period back to kPeriod.
#pragma once
#include <chrono>

class WorkerPair;

class ThreadChoice {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kPeriod = 32;
    static constexpr int kMaxPeriod = 512;

    ThreadChoice(WorkerPair* helper, bool automatic) : helper_(helper), automatic_(automatic) {}

    // The helper for the chunk starting at now, or null for one thread.
    WorkerPair* next_chunk(Clock::time_point now);
    int period() const { return period_; }

private:
    WorkerPair* helper_;
    bool automatic_;
    int phase_ = 0;  // chunks since the last trial began
    int period_ = kPeriod;
    bool use_helper_ = true;
    Clock::time_point start_;
    Clock::duration alone_{};
};
