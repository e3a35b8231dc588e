/*
 * Times one chunk alone and the next with the helper, then keeps the faster way until the next
 * trial.
 */
#include "music/thread_choice.h"

#include <algorithm>

WorkerPair* ThreadChoice::next_chunk(Clock::time_point now) {
    const int phase = phase_;
    phase_ = phase_ + 1 < period_ ? phase_ + 1 : 0;
    // Chunk 0 ran alone; chunk 1's helped time is compared at phase 2.
    if (phase == 1) alone_ = now - start_;
    if (phase == 2) {
        use_helper_ = now - start_ < alone_;
        period_ = use_helper_ ? kPeriod : std::min(2 * period_, kMaxPeriod);
    }
    start_ = now;
    if (!helper_ || !automatic_) return helper_;
    if (phase == 0) return nullptr;
    if (phase == 1) return helper_;
    return use_helper_ ? helper_ : nullptr;
}
