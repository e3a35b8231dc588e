// A helper thread that runs one half of a job while the calling thread runs the other,
// for work split in two thousands of times a second (the synthesizer's blocks), where
// starting a thread or sleeping in the kernel each time would cost more than the work:
// each side waits by spinning a little, then sleeps until woken.
#pragma once
#include <atomic>
#include <cstdint>
#include <thread>

class WorkerPair {
public:
    WorkerPair();
    ~WorkerPair();
    WorkerPair(const WorkerPair&) = delete;
    WorkerPair& operator=(const WorkerPair&) = delete;

    // Calls job(context, 0) here and job(context, 1) on the helper; returns when both are done.
    void run(void (*job)(void* context, int part), void* context);

private:
    void serve();

    void (*job_)(void*, int) = nullptr;
    void* context_ = nullptr;
    std::atomic<uint32_t> started_{0};   // jobs handed to the helper
    std::atomic<uint32_t> finished_{0};  // jobs the helper has finished
    bool stopping_ = false;
    std::thread helper_;
};
