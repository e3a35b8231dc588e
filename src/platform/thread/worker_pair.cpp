#include "platform/thread/worker_pair.h"

#include <chrono>

namespace {

// Spinning lasts this long before sleeping: longer than the synthesizer's steps between two
// handovers, far shorter than a time slice. Timed by the clock, as a pause lasts 10 to 140
// cycles depending on the processor.
constexpr std::chrono::microseconds kSpinTime{20};
constexpr int kSpinsPerClockRead = 64;

void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void SyncCount::wait_for(uint32_t value) const {
    using Clock = std::chrono::steady_clock;
    Clock::time_point give_up{};
    for (int i = 1;; ++i) {
        if (value_.load(std::memory_order_acquire) >= value) return;
        cpu_pause();
        if (i % kSpinsPerClockRead != 0) continue;
        const Clock::time_point now = Clock::now();
        if (give_up == Clock::time_point{}) give_up = now + kSpinTime;
        else if (now >= give_up) break;
    }
    for (;;) {
        const uint32_t seen = value_.load(std::memory_order_acquire);
        if (seen >= value) return;
        value_.wait(seen, std::memory_order_acquire);
    }
}

WorkerPair::WorkerPair() : helper_([this] { serve(); }) {}

WorkerPair::~WorkerPair() {
    stopping_ = true;
    started_.raise_to(++tickets_);
    helper_.join();
}

void WorkerPair::run(void (*job)(void*, int), void* context) {
    job_ = job;
    context_ = context;
    started_.raise_to(++tickets_);
    job(context, 0);
    finished_.wait_for(tickets_);
}

void WorkerPair::serve() {
    for (uint32_t ticket = 1;; ++ticket) {
        started_.wait_for(ticket);
        if (stopping_) return;
        job_(context_, 1);
        finished_.raise_to(ticket);
    }
}
