#pragma once

// Crash reporting: the configuration, the client that owns the crash-report
// kit's one process-wide initialisation, and the log sink that turns ERROR
// records into message events.

#include "base/Log.h"
#include "base/Result.h"
#include "platform/crash/CrashKit.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace sentry {

struct Config {
    std::string dsn;                 // empty: crash reporting stays off
    std::string databasePath;        // <application data>/.qv_sentry
    std::string handlerPath;         // <resources>/crashpad_handler, must exist
    std::string release;             // "<bundle id>@<version>"
    std::string environment;         // "plugin@<host>"
    std::optional<std::string> dist; // absent
    double sampleRate = 1.0;         // 0..1
    bool debug = false;
};

class SentryClient {
public:
    enum class CreateError {
        sdkFailed = 0,      // the kit could not make its options or initialise
        alreadyCreated = 1, // a client already holds the kit in this process
        invalidConfig = 2,
    };

    // True while a client holds the initialised kit.
    static std::atomic<bool> isCreated;

    SentryClient() = default;
    explicit SentryClient(crashkit::CrashKit& kit);
    SentryClient(SentryClient&& other) noexcept;
    SentryClient& operator=(SentryClient&& other) noexcept;
    ~SentryClient();

    bool isOpen() const;
    // Closes the kit when open.
    void close();
    // One message event, only while open; false when dropped.
    bool captureMessageEvent(crashkit::Level level, std::string_view logger, std::string_view message) const;

private:
    mutable std::mutex mutex_;
    bool open_ = false;
    crashkit::CrashKit* kit_ = nullptr;
};

// The WARN text of each error: "failed to create due to sentry SDK", "an
// instance already created", "failed to create due to invalid config".
std::string_view createErrorText(SentryClient::CreateError error);

// Validates the configuration (non-empty DSN, an existing handler path, a
// sample rate within 0..1) before touching the kit, then initialises it.
qv::Result<SentryClient, SentryClient::CreateError> createSentryClient(const Config& config,
                                                                        crashkit::CrashKit& kit = crashkit::localCrashKit());

} // namespace sentry

// Sends records to the crash-report kit: logger "qv-log[<category>]", message
// "{<file>:<line>} <text>", level DEBUG..ERROR as the kit's debug..error.
// Drops records once its client is closed.
class SentrySink : public qv::log::Sink {
public:
    SentrySink(sentry::SentryClient client, qv::log::Level minimumLevel);

    void process(const qv::log::LogMeta* meta, std::string_view text) const override;
    sentry::SentryClient& client() { return client_; }

private:
    sentry::SentryClient client_;
};
