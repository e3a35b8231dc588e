// A helper thread that runs one half of a job while the calling thread runs the other,
// for work handed over thousands of times a second (the synthesizer's runs of blocks),
// where starting a thread or sleeping in the kernel each time would cost more than the
// work: each side waits by spinning a little, then sleeps until woken.
#pragma once
#include <pthread.h>

#include <atomic>
#include <cstdint>

// A count one thread raises and another waits for. The wait spins for some tens of
// microseconds (most waits are shorter than a sleep and a wake), then sleeps in the kernel
// until raised; raising calls the kernel only when the other side sleeps. On a cache line
// of its own.
class alignas(64) SyncCount {
public:
    // Everything written before raise_to is seen by the thread whose wait_for it ends.
    void raise_to(uint32_t value);
    void wait_for(uint32_t value) const;

private:
    std::atomic<uint32_t> value_{0};
    mutable std::atomic<uint32_t> sleepers_{0};
};

class WorkerPair {
public:
    // Starts the helper; when the system gives no thread, running() is false and the
    // pair must not be given jobs (one thread then does the whole).
    WorkerPair();
    ~WorkerPair();
    WorkerPair(const WorkerPair&) = delete;
    WorkerPair& operator=(const WorkerPair&) = delete;

    bool running() const { return running_; }

    // Calls job(context, 0) here and job(context, 1) on the helper; returns when both are done.
    void run(void (*job)(void* context, int part), void* context);

private:
    void serve();

    void (*job_)(void*, int) = nullptr;
    void* context_ = nullptr;
    uint32_t tickets_ = 0;
    SyncCount started_;   // jobs handed to the helper
    SyncCount finished_;  // jobs the helper has finished
    bool stopping_ = false;
    bool running_ = false;
    pthread_t helper_{};
};
