#pragma once

// The sign-in service's own thread: runs posted tasks one at a time, each
// once its delay has passed (in time order, then posting order), and a
// repeating timer. Time comes from a clock that tests replace.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace qv::oauth {

class LoginClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~LoginClock() = default;
    virtual TimePoint now() const = 0;
    // Waits on cv until the deadline or a notification, whichever first (a
    // fake clock may return early: the caller checks the time again).
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline) = 0;
};

LoginClock& steadyLoginClock();

class ServiceThread {
public:
    using Duration = std::chrono::steady_clock::duration;

    explicit ServiceThread(LoginClock& clock);
    ~ServiceThread();
    ServiceThread(const ServiceThread&) = delete;
    ServiceThread& operator=(const ServiceThread&) = delete;

    // Starts the thread unless it runs.
    void start();
    // Drops the tasks that wait, stops the timer, waits for a task that runs
    // and ends the thread. Never from the thread itself.
    void stop();

    // False, and the task is dropped, while the thread does not run.
    bool post(std::function<void()> task, Duration delay = Duration::zero());

    // Fires `expiry` every `interval` from now on (a restart begins the
    // countdown again), until stopped.
    void restartTimer(Duration interval, std::function<void()> expiry);
    void stopTimer();
    bool timerRunning() const;

private:
    void run();

    LoginClock& clock_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool running_ = false;
    bool stopping_ = false;
    std::multimap<LoginClock::TimePoint, std::function<void()>> tasks_;
    std::optional<LoginClock::TimePoint> timerDeadline_;
    Duration timerInterval_{};
    std::function<void()> timerExpiry_;
    std::thread thread_;
};

} // namespace qv::oauth
