#include "platform/thread/worker_pair.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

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

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t), "the kernel waits on the count's own word");

uint32_t* word(const std::atomic<uint32_t>& a) { return reinterpret_cast<uint32_t*>(const_cast<std::atomic<uint32_t>*>(&a)); }

// Sleeps while the word holds `seen` (the kernel compares, so a raise in between is not lost).
void futex_wait(const std::atomic<uint32_t>& a, uint32_t seen) {
    syscall(SYS_futex, word(a), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

void futex_wake(const std::atomic<uint32_t>& a) { syscall(SYS_futex, word(a), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0); }

}  // namespace

// The sleeper counts itself before it looks at the count a last time, and the raiser
// looks for sleepers after it stores (both in the one sequentially consistent order): a
// raise either is seen before sleeping or finds the sleeper to wake.
void SyncCount::raise_to(uint32_t value) {
    value_.store(value, std::memory_order_seq_cst);
    if (sleepers_.load(std::memory_order_seq_cst) != 0) futex_wake(value_);
}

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
        sleepers_.fetch_add(1, std::memory_order_seq_cst);
        if (value_.load(std::memory_order_seq_cst) == seen) futex_wait(value_, seen);
        sleepers_.fetch_sub(1, std::memory_order_relaxed);
    }
}

WorkerPair::WorkerPair() {
    const auto serve = [](void* pair) -> void* {
        static_cast<WorkerPair*>(pair)->serve();
        return nullptr;
    };
    running_ = pthread_create(&helper_, nullptr, serve, this) == 0;
}

WorkerPair::~WorkerPair() {
    if (!running_) return;
    stopping_ = true;
    started_.raise_to(++tickets_);
    pthread_join(helper_, nullptr);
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
