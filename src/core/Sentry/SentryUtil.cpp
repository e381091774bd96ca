/*
 * Ties crash reporting to one client at a time and passes log records to it. Creation checks the
 * configuration, claims the process-wide flag isCreated and then initialises the kit; the client
 * it returns can be moved into the log sink, which sends through it. open_ marks the object that
 * has to close the kit: a move carries it along, and close() clears both it and the flag, after
 * which creation can succeed again.
 */
#include "core/Sentry/SentryUtil.h"

#include "platform/crash/Dsn.h"

#include <cmath>
#include <filesystem>
#include <thread>

namespace sentry {

std::atomic<bool> SentryClient::isCreated{false};

SentryClient::SentryClient(crashkit::CrashKit& kit)
    : open_(true)
    , kit_(&kit)
{
}

// Clearing open_ in the source keeps its destructor from closing the kit. The new object's own
// mutex stays free, since no other thread can know the object yet.
SentryClient::SentryClient(SentryClient&& other) noexcept
{
    std::lock_guard lock(other.mutex_);
    open_ = other.open_;
    kit_ = other.kit_;
    other.open_ = false;
}

SentryClient& SentryClient::operator=(SentryClient&& other) noexcept
{
    if (this == &other)
        return *this;
    // Must come before the loop, because close() takes mutex_ itself and that mutex is not
    // recursive.
    close();
    // Both locks without a global lock order: take one, try the other, and
    // back off when that fails.
    for (;;) {
        std::unique_lock own(mutex_);
        std::unique_lock theirs(other.mutex_, std::try_to_lock);
        if (theirs.owns_lock()) {
            open_ = other.open_;
            kit_ = other.kit_;
            other.open_ = false;
            return *this;
        }
        // Blocking on the other mutex while holding this one could deadlock two threads that
        // assign a = move(b) and b = move(a). The retry therefore waits for the mutex that was
        // busy and only tries its own.
        own.unlock();
        std::this_thread::yield();
        std::unique_lock theirsFirst(other.mutex_);
        std::unique_lock ownSecond(mutex_, std::try_to_lock);
        if (ownSecond.owns_lock()) {
            open_ = other.open_;
            kit_ = other.kit_;
            other.open_ = false;
            return *this;
        }
    }
}

SentryClient::~SentryClient()
{
    close();
}

bool SentryClient::isOpen() const
{
    std::lock_guard lock(mutex_);
    return open_;
}

void SentryClient::close()
{
    std::lock_guard lock(mutex_);
    if (!open_)
        return;
    // The kit closes before the flag falls, so a creation on another thread cannot initialise it
    // halfway through closing.
    kit_->close();
    isCreated.store(false);
    open_ = false;
}

bool SentryClient::captureMessageEvent(crashkit::Level level, std::string_view logger, std::string_view message) const
{
    // Held during the send as well, so close() cannot run between the check and the kit call.
    std::lock_guard lock(mutex_);
    if (!open_)
        return false;
    kit_->captureMessageEvent(level, logger, message);
    return true;
}

std::string_view createErrorText(SentryClient::CreateError error)
{
    switch (error) {
    case SentryClient::CreateError::sdkFailed: return "failed to create due to sentry SDK";
    case SentryClient::CreateError::alreadyCreated: return "an instance already created";
    case SentryClient::CreateError::invalidConfig: return "failed to create due to invalid config";
    }
    return "failed to create due to sentry SDK";
}

qv::Result<SentryClient, SentryClient::CreateError> createSentryClient(const Config& config, crashkit::CrashKit& kit)
{
    using CreateError = SentryClient::CreateError;
    std::error_code ec;
    const bool rateValid = config.sampleRate >= 0.0 && config.sampleRate <= 1.0; // false for NaN
    if (!crashkit::parseDsn(config.dsn) || !std::filesystem::exists(config.handlerPath, ec) || !rateValid)
        return qv::ErrorResult(CreateError::invalidConfig);

    // exchange claims the flag in one step: of two threads arriving together, one sees false and
    // goes on. Each failure below has to give the flag back, or later attempts would report
    // alreadyCreated.
    if (SentryClient::isCreated.exchange(true))
        return qv::ErrorResult(CreateError::alreadyCreated);

    auto options = kit.newOptions();
    if (!options) {
        SentryClient::isCreated.store(false);
        return qv::ErrorResult(CreateError::sdkFailed);
    }
    options->dsn = config.dsn;
    options->databasePath = config.databasePath;
    options->handlerPath = config.handlerPath;
    options->release = config.release;
    options->environment = config.environment;
    if (config.dist)
        options->dist = config.dist;
    options->sampleRate = config.sampleRate;
    options->debug = config.debug;
    if (kit.init(std::move(options)) != 0) {
        SentryClient::isCreated.store(false);
        return qv::ErrorResult(CreateError::sdkFailed);
    }
    // The temporary is moved into the result, so its destructor finds open_ false and leaves the
    // kit running.
    return SentryClient(kit);
}

} // namespace sentry

SentrySink::SentrySink(sentry::SentryClient client, qv::log::Level minimumLevel)
    : Sink(minimumLevel)
    , client_(std::move(client))
{
}

void SentrySink::process(const qv::log::LogMeta* meta, std::string_view text) const
{
    if (meta == nullptr) {
        client_.captureMessageEvent(crashkit::Level::info, "qv-log", text);
        return;
    }
    // A level outside 0..3 goes out as an error. The kit's scale lies one lower, so 3 is sent as 2
    // and 0 as -1.
    int level = static_cast<int>(meta->level);
    if (level < 0 || level > 3)
        level = 3;
    const auto logger = fmt::format("qv-log[{}]", meta->category.name());
    const auto message = fmt::format("{{{}}} {}", qv::log::detail::locationText(meta->location), text);
    client_.captureMessageEvent(static_cast<crashkit::Level>(level - 1), logger, message);
}
