/*
 * Checks the order, shutdown and error handling of a worker that runs posted jobs on its own
 * thread. Promises tell the test when a job has started or finished, and a mutex-guarded trace
 * records which jobs ran. The trace and the promises are declared before the worker, so they
 * outlive the thread that uses them.
 */
#include "core/AsyncJob.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Jobs append to it from the worker thread; read after the worker is gone or
// after a job signalled.
struct Trace {
    std::mutex mutex;
    std::vector<int> order;
    void add(int n)
    {
        std::lock_guard lock(mutex);
        order.push_back(n);
    }
    std::vector<int> get()
    {
        std::lock_guard lock(mutex);
        return order;
    }
};

} // namespace

TEST(AsyncJob, RunsJobsInPostingOrderWhilePostingDuringARunningJob)
{
    Trace trace;
    std::promise<void> release;
    std::promise<void> started;
    std::promise<void> allDone;
    {
        AsyncJob worker;
        // The gate keeps job 1 running until jobs 2, 3 and 4 have been queued, so the expected
        // order does not depend on timing.
        worker.addJob([&, gate = release.get_future().share()] {
            started.set_value();
            gate.wait();
            trace.add(1);
        });
        started.get_future().wait();
        worker.addJob([&] { trace.add(2); });
        worker.addJob([&] {
            trace.add(3);
            // Posted from inside a job: runs after the rest of this pass.
            worker.addJob([&] {
                trace.add(5);
                allDone.set_value();
            });
        });
        worker.addJob([&] { trace.add(4); });
        release.set_value();
        // Job 5 is the last to run, so waiting for it keeps the destructor from discarding jobs
        // that are still pending.
        allDone.get_future().wait();
    }
    EXPECT_EQ(trace.get(), (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(AsyncJob, DestructionFinishesTheRunningJobAndDiscardsThePending)
{
    Trace trace;
    std::promise<void> started;
    auto worker = std::make_unique<AsyncJob>();
    worker->addJob([&] {
        started.set_value();
        // Gives the test time to queue two more jobs and begin the destruction while this one is
        // still running.
        std::this_thread::sleep_for(300ms);
        trace.add(1);
    });
    started.get_future().wait();
    // Both pending jobs copy this pointer, so the count falls back to 1 once the two of them are
    // destroyed.
    auto counted = std::make_shared<int>(0);
    worker->addJob([&, counted] { trace.add(2); });
    worker->addJob([&, counted] { trace.add(3); });
    worker.reset();
    EXPECT_EQ(trace.get(), std::vector<int>{1});
    EXPECT_EQ(counted.use_count(), 1) << "the discarded jobs are destroyed";
}

TEST(AsyncJob, IdleWorkerStopsPromptly)
{
    const auto start = std::chrono::steady_clock::now();
    {
        AsyncJob worker;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(AsyncJob, ThrowingJobIsLoggedAndTheNextJobsRun)
{
    LogCapture capture;
    Trace trace;
    std::promise<void> done;
    {
        AsyncJob worker;
        worker.addJob([] { throw std::runtime_error("bad midi"); });
        // An int carries no message to log, so this job gets the generic text.
        worker.addJob([] { throw 7; });
        worker.addJob([&] {
            trace.add(1);
            done.set_value();
        });
        done.get_future().wait();
    }
    EXPECT_EQ(trace.get(), std::vector<int>{1});
    EXPECT_EQ(capture.lines(), (std::vector<std::string>{"ERROR|system|background job failed: bad midi",
                                                          "ERROR|system|background job failed with an unknown exception"}));
}
