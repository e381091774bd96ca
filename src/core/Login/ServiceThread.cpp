/*
 * Runs delayed tasks and a repeating timer on one thread. Callers change the task map and the
 * timer under mutex_, and run() picks whatever is due, releases the mutex while it works, then
 * sleeps until the nearest deadline. Tasks and expiries therefore never overlap, and they may
 * themselves post or change the timer.
 */
#include "core/Login/ServiceThread.h"

#include <algorithm>
#include <utility>

namespace qv::oauth {

namespace {

class SteadyLoginClock final : public LoginClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline) override
    {
        cv.wait_until(lock, deadline);
    }
};

} // namespace

LoginClock& steadyLoginClock()
{
    static SteadyLoginClock clock;
    return clock;
}

ServiceThread::ServiceThread(LoginClock& clock)
    : clock_(clock)
{
}

ServiceThread::~ServiceThread()
{
    stop();
}

void ServiceThread::start()
{
    std::lock_guard lock(mutex_);
    if (running_)
        return;
    running_ = true;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void ServiceThread::stop()
{
    std::thread ending;
    decltype(tasks_) dropped;
    {
        std::lock_guard lock(mutex_);
        if (!running_)
            return;
        // Set under the mutex, so run() cannot miss it between testing the flag and starting to
        // wait.
        stopping_ = true;
        running_ = false;
        dropped.swap(tasks_);
        timerDeadline_.reset();
        timerExpiry_ = nullptr;
        ending = std::move(thread_);
    }
    cv_.notify_all();
    ending.join();
    // The dropped tasks are freed here, outside the lock: what they hold may
    // take a while to let go of.
}

bool ServiceThread::post(std::function<void()> task, Duration delay)
{
    {
        std::lock_guard lock(mutex_);
        if (!running_)
            return false;
        tasks_.emplace(clock_.now() + delay, std::move(task));
    }
    // The new task may be due before the deadline the thread sleeps towards, so it has to wake and
    // work out its wait again.
    cv_.notify_all();
    return true;
}

void ServiceThread::restartTimer(Duration interval, std::function<void()> expiry)
{
    {
        std::lock_guard lock(mutex_);
        if (!running_)
            return;
        timerInterval_ = interval;
        timerExpiry_ = std::move(expiry);
        timerDeadline_ = clock_.now() + interval;
    }
    cv_.notify_all();
}

void ServiceThread::stopTimer()
{
    // No wake-up is needed: the thread wakes at the old deadline at the latest, finds nothing due
    // and waits again. An expiry already running is not waited for.
    std::lock_guard lock(mutex_);
    timerDeadline_.reset();
    timerExpiry_ = nullptr;
}

bool ServiceThread::timerRunning() const
{
    std::lock_guard lock(mutex_);
    return timerDeadline_.has_value();
}

void ServiceThread::run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const auto now = clock_.now();
        std::function<void()> work;
        if (!tasks_.empty() && tasks_.begin()->first <= now) {
            work = std::move(tasks_.begin()->second);
            tasks_.erase(tasks_.begin());
        } else if (timerDeadline_ && *timerDeadline_ <= now) {
            // Counted from now, not from the missed deadline, so a delay causes no burst: with a 5
            // s interval, a deadline at 10 s seen at 12 s moves to 17 s.
            timerDeadline_ = now + timerInterval_;
            work = timerExpiry_;
        }
        if (work) {
            lock.unlock();
            work();
            // Frees what the task captured while the mutex is still released, so a destructor may
            // call back into this object.
            work = nullptr;
            lock.lock();
            continue;
        }
        std::optional<LoginClock::TimePoint> next = timerDeadline_;
        if (!tasks_.empty())
            next = next ? std::min(*next, tasks_.begin()->first) : tasks_.begin()->first;
        if (next)
            clock_.waitUntil(lock, cv_, *next);
        else
            cv_.wait(lock);
    }
}

} // namespace qv::oauth
