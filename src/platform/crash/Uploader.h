#pragma once

// Sends the outbox's events to the crash-report service, oldest first, from
// a thread of its own: an event leaves the outbox once the service accepted
// it (2xx) or refused it for good (4xx but 408 and 429). Otherwise the
// thread waits and tries again: a 429's Retry-After when given, else 1 s,
// doubling up to 10 minutes, back to 1 s after a success.

#include "platform/crash/Dsn.h"
#include "platform/crash/Outbox.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace crashkit {

struct PostReply {
    int status = 0; // 0: no answer (connection failed, timed out)
    std::optional<std::chrono::seconds> retryAfter;
};

class Transport {
public:
    virtual ~Transport() = default;
    virtual PostReply post(const Dsn& dsn, std::string_view envelope) = 0;
};

// HTTPS through cpp-httplib and OpenSSL, certificates checked against the
// system's store (plain http only for a loopback test DSN).
class HttpTransport final : public Transport {
public:
    PostReply post(const Dsn& dsn, std::string_view envelope) override;
};

class UploadClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    virtual ~UploadClock() = default;
    virtual TimePoint now() const = 0;
    // Waits on cv until the deadline or a notification, whichever first
    // (a fake clock may return early: the caller checks the time again).
    virtual void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline) = 0;
};

UploadClock& steadyUploadClock();

// A Retry-After header's delay in seconds; nothing for a date or junk.
std::optional<std::chrono::seconds> retryAfterSeconds(std::string_view text);

// One attempt at the outbox's oldest event.
struct SendOutcome {
    enum Kind { empty, accepted, refused, failed } kind = empty;
    int status = 0;
    std::optional<std::chrono::seconds> retryAfter; // from a 429
};
SendOutcome sendOldest(Outbox& outbox, const Dsn& dsn, Transport& transport);

class Uploader {
public:
    static constexpr std::chrono::seconds firstBackoff{1};
    static constexpr std::chrono::seconds longestBackoff{600};

    // warn: a line for the log at WARN (dropped or refused events), called
    // on the uploader's thread.
    Uploader(Outbox& outbox, Dsn dsn, Transport& transport, UploadClock& clock,
             std::function<void(std::string)> warn = {});
    ~Uploader();
    Uploader(const Uploader&) = delete;
    Uploader& operator=(const Uploader&) = delete;

    void start();
    // Waits for a request in flight (bounded by the transport's timeouts).
    void stop();
    // A new event is in the outbox.
    void wake();

private:
    void run();
    // False when stopped while waiting.
    bool waitUntil(UploadClock::TimePoint deadline);

    Outbox& outbox_;
    const Dsn dsn_;
    Transport& transport_;
    UploadClock& clock_;
    std::function<void(std::string)> warn_;

    std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;
    bool woken_ = false;
    std::thread thread_;
};

} // namespace crashkit
