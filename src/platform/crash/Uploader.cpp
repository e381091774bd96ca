/*
 * Drains the outbox over HTTP from one background thread. run() reports drops, has sendOldest()
 * attempt a single event, and lets the outcome decide whether to go on at once, sleep until there
 * is work, or wait out a delay. sendOldest() uses no Uploader state, so it can also be driven from
 * a plain loop. stop() and wake() set a flag under mutex_ and then notify cv_; stop() ends either
 * kind of sleep, wake() only the one on an empty outbox.
 */
#include "platform/crash/Uploader.h"

#include <httplib.h>

#include <algorithm>
#include <cstdlib>

namespace crashkit {

namespace {

class SteadyUploadClock final : public UploadClock {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint deadline) override
    {
        cv.wait_until(lock, deadline);
    }
};

} // namespace

std::optional<std::chrono::seconds> retryAfterSeconds(std::string_view text)
{
    // Nine digits at most keep the value below 1,000,000,000, which fits a 32-bit long, so atol()
    // cannot overflow. A sign or a space also fails the test.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt; // a date instead of seconds: the usual back-off
    return std::chrono::seconds(std::atol(std::string(text).c_str()));
}

UploadClock& steadyUploadClock()
{
    static SteadyUploadClock clock;
    return clock;
}

PostReply HttpTransport::post(const Dsn& dsn, std::string_view envelope)
{
    httplib::Client client(dsn.origin());
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(10));
    client.set_write_timeout(std::chrono::seconds(10));
    const httplib::Headers headers{{"X-Sentry-Auth", dsn.authHeader()}};
    const auto result = client.Post(dsn.envelopePath(), headers, envelope.data(), envelope.size(),
                                    "application/x-sentry-envelope");
    PostReply reply;
    // Without a response the status stays 0, which sendOldest() treats as a failure to retry.
    if (!result)
        return reply;
    reply.status = result->status;
    if (result->has_header("Retry-After"))
        reply.retryAfter = retryAfterSeconds(result->get_header_value("Retry-After"));
    return reply;
}

Uploader::Uploader(Outbox& outbox, Dsn dsn, Transport& transport, UploadClock& clock,
                   std::function<void(std::string)> warn)
    : outbox_(outbox)
    , dsn_(std::move(dsn))
    , transport_(transport)
    , clock_(clock)
    , warn_(std::move(warn))
{
}

Uploader::~Uploader()
{
    stop();
}

void Uploader::start()
{
    std::lock_guard lock(mutex_);
    // Assigning to a std::thread that is still joinable would terminate the process, so a second
    // start() does nothing. After stop() has joined, the thread can be started again.
    if (thread_.joinable())
        return;
    stopping_ = false;
    thread_ = std::thread([this] { run(); });
}

void Uploader::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    // The join happens outside the lock, because run() needs mutex_ to see stopping_.
    if (thread_.joinable())
        thread_.join();
}

void Uploader::wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    cv_.notify_all();
}

bool Uploader::waitUntil(UploadClock::TimePoint deadline)
{
    std::unique_lock lock(mutex_);
    // Spurious wake-ups and wake() also end the inner wait, so the time is checked again and a new
    // event does not cut a back-off short.
    while (!stopping_ && clock_.now() < deadline)
        clock_.waitUntil(lock, cv_, deadline);
    return !stopping_;
}

SendOutcome sendOldest(Outbox& outbox, const Dsn& dsn, Transport& transport)
{
    for (;;) {
        const auto name = outbox.oldest();
        if (!name)
            return {};
        const auto envelope = outbox.read(*name);
        // An entry whose file cannot be opened is dropped from the index; otherwise oldest() would
        // return the same name forever.
        if (!envelope) {
            outbox.remove(*name);
            continue;
        }
        const PostReply reply = transport.post(dsn, *envelope);
        SendOutcome outcome;
        outcome.status = reply.status;
        if (reply.status >= 200 && reply.status < 300) {
            outcome.kind = SendOutcome::accepted;
            outbox.remove(*name);
        } else if (reply.status >= 400 && reply.status < 500 && reply.status != 408 && reply.status != 429) {
            // Refused for good: sending it again would hold back every later event.
            outcome.kind = SendOutcome::refused;
            outbox.remove(*name);
        } else {
            // The event stays in the outbox for the next attempt. Statuses 0, 301, 408, 429 and
            // 503 all end here.
            outcome.kind = SendOutcome::failed;
            if (reply.status == 429)
                outcome.retryAfter = reply.retryAfter;
        }
        return outcome;
    }
}

void Uploader::run()
{
    std::chrono::seconds backoff = firstBackoff;
    for (;;) {
        if (const auto dropped = outbox_.takeDropped(); dropped > 0 && warn_)
            warn_("crash reports: " + std::to_string(dropped) + " events dropped, the outbox was full");
        {
            std::unique_lock lock(mutex_);
            if (stopping_)
                return;
            // Cleared before the outbox is looked at: an event added during the attempt sets it
            // again, and the wait below returns at once. Clearing it afterwards could lose that
            // wake-up.
            woken_ = false;
        }
        const SendOutcome outcome = sendOldest(outbox_, dsn_, transport_);
        switch (outcome.kind) {
        case SendOutcome::empty: {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [&] { return stopping_ || woken_; });
            break;
        }
        case SendOutcome::accepted:
            backoff = firstBackoff;
            break;
        case SendOutcome::refused:
            if (warn_)
                warn_("crash reports: the service refused an event (status " + std::to_string(outcome.status) + ")");
            break;
        case SendOutcome::failed: {
            // Repeated failures wait 1, 2, 4 and so on to 512, then 600 seconds. A Retry-After
            // delay replaces one wait and leaves the doubling where it was.
            std::chrono::seconds delay = backoff;
            if (outcome.retryAfter)
                delay = *outcome.retryAfter;
            else
                backoff = std::min(backoff * 2, longestBackoff);
            if (!waitUntil(clock_.now() + delay))
                return;
            break;
        }
        }
    }
}

} // namespace crashkit
