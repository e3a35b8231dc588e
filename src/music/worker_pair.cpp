#include "music/worker_pair.h"

namespace {

// Some tens of microseconds of spinning before sleeping (a pause lasts 10 to 140 cycles,
// depending on the processor): longer than the synthesizer's steps between two handovers,
// far shorter than a time slice.
constexpr int kSpins = 1000;

void cpu_pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void SyncCount::wait_for(uint32_t value) const {
    for (int i = 0; i < kSpins; ++i) {
        if (value_.load(std::memory_order_acquire) >= value) return;
        cpu_pause();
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
