#include "core/AsyncJob.h"

#include "base/Log.h"

namespace {
const qv::log::Logger systemLogger{"system"};
}

AsyncJob::AsyncJob()
{
    // Started last, once the mutex and the flag it uses exist.
    thread_ = std::thread([this] { worker(); });
}

AsyncJob::~AsyncJob()
{
    {
        // Clearing the flag and waking under the mutex: the worker cannot
        // miss the wake-up between testing the flag and starting to wait.
        std::lock_guard lock(mutex_);
        running_ = false;
        wake_.notify_one();
    }
    if (thread_.joinable())
        thread_.join();
}

void AsyncJob::addJob(Job job)
{
    if (!running_)
        return;
    std::lock_guard lock(mutex_);
    pending_.push_back(std::move(job));
    wake_.notify_one();
}

void AsyncJob::worker()
{
    while (running_) {
        {
            std::unique_lock lock(mutex_);
            if (!pending_.empty())
                pending_.swap(working_);
            else if (running_)
                wake_.wait(lock);
        }
        for (auto& job : working_) {
            // A failing job ends itself, never the host process.
            try {
                job();
            } catch (const std::exception& e) {
                systemLogger.error("background job failed: {}", e.what());
            } catch (...) {
                systemLogger.error("background job failed with an unknown exception");
            }
        }
        working_.clear();
    }
}
