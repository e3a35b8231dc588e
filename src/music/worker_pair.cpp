#include "music/worker_pair.h"

namespace {

// Some tens of microseconds of spinning before sleeping: longer than the synthesizer's serial
// steps between two jobs, far shorter than a time slice.
constexpr int kSpins = 1000;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

// Waits until value differs from old.
void wait_change(const std::atomic<uint32_t>& value, uint32_t old) {
    for (int i = 0; i < kSpins; ++i) {
        if (value.load(std::memory_order_acquire) != old) return;
        pause();
    }
    while (value.load(std::memory_order_acquire) == old) value.wait(old, std::memory_order_acquire);
}

}  // namespace

WorkerPair::WorkerPair() : helper_([this] { serve(); }) {}

WorkerPair::~WorkerPair() {
    stopping_ = true;
    started_.fetch_add(1, std::memory_order_release);
    started_.notify_one();
    helper_.join();
}

void WorkerPair::run(void (*job)(void*, int), void* context) {
    job_ = job;
    context_ = context;
    const uint32_t ticket = started_.fetch_add(1, std::memory_order_release) + 1;
    started_.notify_one();
    job(context, 0);
    wait_change(finished_, ticket - 1);
}

void WorkerPair::serve() {
    uint32_t seen = 0;
    for (;;) {
        wait_change(started_, seen);
        ++seen;
        if (stopping_) return;
        job_(context_, 1);
        finished_.store(seen, std::memory_order_release);
        finished_.notify_one();
    }
}
