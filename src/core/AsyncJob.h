#pragma once

// Runs small jobs on one worker thread of its own, in posting order, so a
// caller (the audio thread, with MIDI processing) can hand work off. Posting
// allocates and takes the mutex briefly. Jobs still pending when the worker
// is destroyed are discarded without running; a job that is running then
// finishes first.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <mutex>
#include <thread>

class AsyncJob {
public:
    using Job = std::function<void()>;

    // Throws std::system_error when the thread cannot be started.
    AsyncJob();
    ~AsyncJob();
    AsyncJob(const AsyncJob&) = delete;
    AsyncJob& operator=(const AsyncJob&) = delete;

    // Dropped once destruction has begun.
    void addJob(Job job);

private:
    void worker();

    std::list<Job> pending_;
    std::list<Job> working_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::atomic<bool> running_{true};
};
