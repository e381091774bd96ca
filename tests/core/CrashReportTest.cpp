#include "core/Sentry/SentryUtil.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <csignal>
#include <fstream>
#include <unistd.h>

namespace {

// Records every call the client makes into the kit.
class RecordingKit : public crashkit::CrashKit {
public:
    std::unique_ptr<crashkit::Options> newOptions() override
    {
        calls.push_back("newOptions");
        return failOptions ? nullptr : std::make_unique<crashkit::Options>();
    }
    int init(std::unique_ptr<crashkit::Options> o) override
    {
        calls.push_back("init");
        options = *o;
        return initResult;
    }
    void close() override { calls.push_back("close"); }
    void captureMessageEvent(crashkit::Level level, std::string_view logger, std::string_view message) override
    {
        calls.push_back(fmt::format("event {} {} {}", static_cast<int>(level), logger, message));
    }

    bool failOptions = false;
    int initResult = 0;
    std::vector<std::string> calls;
    crashkit::Options options;
};

sentry::Config validConfig()
{
    static const auto handler = [] {
        const auto path = freshFolder("resources") / "crashpad_handler";
        std::ofstream(path) << "#!/bin/sh\n";
        return path;
    }();
    sentry::Config config;
    config.dsn = "https://0123456789abcdef0123456789abcdef@reports.lumora.invalid/1";
    config.databasePath = (freshFolder("appdata") / ".qv_sentry").string();
    config.handlerPath = handler.string();
    config.release = "com.quorvane.lumora@0.1";
    config.environment = "plugin@Unknown";
    return config;
}

using CreateError = sentry::SentryClient::CreateError;

} // namespace

TEST(CrashReporting, InvalidConfigurationFailsBeforeAnyKitCall)
{
    RecordingKit kit;
    const auto with = [](auto change) {
        auto c = validConfig();
        change(c);
        return c;
    };
    const sentry::Config invalid[] = {
        with([](sentry::Config& c) { c.dsn.clear(); }),
        with([](sentry::Config& c) { c.handlerPath += ".missing"; }),
        with([](sentry::Config& c) { c.sampleRate = 1.5; }),
        with([](sentry::Config& c) { c.sampleRate = -0.01; }),
        with([](sentry::Config& c) { c.sampleRate = std::nan(""); }),
    };
    for (const auto& config : invalid) {
        const auto result = sentry::createSentryClient(config, kit);
        ASSERT_TRUE(result.hasError());
        EXPECT_EQ(result.error(), CreateError::invalidConfig);
    }
    EXPECT_TRUE(kit.calls.empty());
    EXPECT_FALSE(sentry::SentryClient::isCreated.load());
    EXPECT_EQ(sentry::createErrorText(CreateError::sdkFailed), "failed to create due to sentry SDK");
    EXPECT_EQ(sentry::createErrorText(CreateError::alreadyCreated), "an instance already created");
    EXPECT_EQ(sentry::createErrorText(CreateError::invalidConfig), "failed to create due to invalid config");
}

TEST(CrashReporting, OneClientPerProcess)
{
    RecordingKit kit;
    for (const double rate : {0.0, 1.0}) {
        auto config = validConfig();
        config.sampleRate = rate;
        auto first = sentry::createSentryClient(config, kit);
        ASSERT_TRUE(first.hasValue()) << rate;
        EXPECT_TRUE(sentry::SentryClient::isCreated.load());
        EXPECT_EQ(kit.options.dsn, config.dsn);
        EXPECT_EQ(kit.options.databasePath, config.databasePath);
        EXPECT_EQ(kit.options.release, "com.quorvane.lumora@0.1");
        EXPECT_EQ(kit.options.sampleRate, rate);
        EXPECT_FALSE(kit.options.dist.has_value());

        const auto second = sentry::createSentryClient(config, kit);
        ASSERT_TRUE(second.hasError());
        EXPECT_EQ(second.error(), CreateError::alreadyCreated);
        EXPECT_TRUE(first.value().captureMessageEvent(crashkit::Level::error, "qv-log[x]", "still open"));
    }
    // Each client closed the kit when its result went away.
    EXPECT_EQ(kit.calls, (std::vector<std::string>{"newOptions", "init", "event 2 qv-log[x] still open", "close",
                                                   "newOptions", "init", "event 2 qv-log[x] still open", "close"}));
    EXPECT_FALSE(sentry::SentryClient::isCreated.load());
}

TEST(CrashReporting, FailedKitStartReleasesTheProcessFlag)
{
    RecordingKit noOptions;
    noOptions.failOptions = true;
    EXPECT_EQ(sentry::createSentryClient(validConfig(), noOptions).error(), CreateError::sdkFailed);
    EXPECT_FALSE(sentry::SentryClient::isCreated.load());

    RecordingKit failingInit;
    failingInit.initResult = -1;
    EXPECT_EQ(sentry::createSentryClient(validConfig(), failingInit).error(), CreateError::sdkFailed);
    EXPECT_FALSE(sentry::SentryClient::isCreated.load());
    EXPECT_EQ(failingInit.calls, (std::vector<std::string>{"newOptions", "init"}));

    RecordingKit working;
    EXPECT_TRUE(sentry::createSentryClient(validConfig(), working).hasValue());
}

TEST(CrashReporting, MoveHandsTheOpenClientOver)
{
    RecordingKit kit;
    auto created = sentry::createSentryClient(validConfig(), kit);
    sentry::SentryClient holder;
    holder = std::move(created).value();
    EXPECT_TRUE(holder.isOpen());
    EXPECT_FALSE(created.value().isOpen());
    created.value().close(); // closed: no kit call
    EXPECT_EQ(kit.calls, (std::vector<std::string>{"newOptions", "init"}));
    holder.close();
    EXPECT_EQ(kit.calls.back(), "close");
    EXPECT_FALSE(sentry::SentryClient::isCreated.load());
}

TEST(CrashReporting, SinkSendsErrorLinesWithLoggerAndLocation)
{
    RecordingKit kit;
    auto client = sentry::createSentryClient(validConfig(), kit);
    SentrySink sink(std::move(client).value(), qv::log::Level::ERROR);
    kit.calls.clear();

    const auto fileIO = qv::log::Category::registerNew("fileIO");
    const qv::log::LogMeta error{qv::log::Level::ERROR, fileIO, {"/src/core/Gear/GearManager.cpp", "f", 77}};
    const qv::log::LogMeta noFile{qv::log::Level::WARN, qv::log::Category::getDefault(), {nullptr, nullptr, 0}};
    const qv::log::LogMeta debug{qv::log::Level::DEBUG, fileIO, {"A.cpp", "f", 1}};
    const qv::log::LogMeta odd{static_cast<qv::log::Level>(9), fileIO, {"A.cpp", "f", 2}};
    sink.process(&error, "failed to remove unknown properties in file");
    sink.process(&noFile, "text");
    sink.process(&debug, "d");
    sink.process(&odd, "o");
    sink.process(nullptr, "raw");
    EXPECT_EQ(kit.calls, (std::vector<std::string>{
                             "event 2 qv-log[fileIO] {GearManager.cpp:77} failed to remove unknown properties in file",
                             "event 1 qv-log[] {unknown} text", "event -1 qv-log[fileIO] {A.cpp:1} d",
                             "event 2 qv-log[fileIO] {A.cpp:2} o", "event 0 qv-log raw"}));

    // Through a logger only ERROR records reach it.
    const qv::log::Logger logger{"sentry", std::make_shared<qv::log::Sinks>(qv::log::Sinks{{std::shared_ptr<const qv::log::Sink>(&sink, [](auto*) {})}})};
    kit.calls.clear();
    logger.warn("not sent");
    logger.error("sent");
    ASSERT_EQ(kit.calls.size(), 1u);

    sink.client().close();
    kit.calls.clear();
    logger.error("after close");
    EXPECT_TRUE(kit.calls.empty());
}

TEST(CrashReporting, LocalKitKeepsEventsAsJsonLines)
{
    auto config = validConfig();
    config.dist = "42";
    auto client = sentry::createSentryClient(config);
    ASSERT_TRUE(client.hasValue());
    client.value().captureMessageEvent(crashkit::Level::error, "qv-log[fileIO]", "line \"one\"\n");
    client.value().captureMessageEvent(crashkit::Level::warning, "qv-log", "two");
    client.value().close();
    client.value().captureMessageEvent(crashkit::Level::error, "qv-log", "after close");

    std::ifstream in(std::filesystem::path(config.databasePath) / crashkit::eventsFileName);
    std::vector<nlohmann::json> events;
    for (std::string line; std::getline(in, line);)
        events.push_back(nlohmann::json::parse(line));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]["level"], "error");
    EXPECT_EQ(events[0]["logger"], "qv-log[fileIO]");
    EXPECT_EQ(events[0]["message"], "line \"one\"\n");
    EXPECT_EQ(events[0]["release"], "com.quorvane.lumora@0.1");
    EXPECT_EQ(events[0]["environment"], "plugin@Unknown");
    EXPECT_EQ(events[0]["dist"], "42");
    EXPECT_EQ(events[1]["level"], "warning");
    EXPECT_FALSE(events[0].contains("dsn")) << "the DSN's key stays out of the stored events";
}

namespace {
void hostHandler(int)
{
    ::_exit(42);
}
} // namespace

TEST(CrashReporting, FatalSignalLeavesAMarkerAndReachesTheHostsHandler)
{
    const auto config = validConfig();
    const auto marker = std::filesystem::path(config.databasePath) / crashkit::fatalMarkerFileName;
    const auto crash = [&](bool hostHasHandler) {
        // The default action, or a host's handler (sanitizer builds bring
        // their own, which this replaces).
        std::signal(SIGSEGV, hostHasHandler ? hostHandler : SIG_DFL);
        auto client = sentry::createSentryClient(config);
        if (client.hasError())
            std::_Exit(3);
        std::raise(SIGSEGV);
        std::_Exit(4);
    };

    EXPECT_EXIT(crash(false), testing::KilledBySignal(SIGSEGV), "");
    std::ifstream first(marker);
    std::string text;
    std::getline(first, text);
    EXPECT_EQ(text, "fatal signal 11");

    std::filesystem::remove(marker);
    EXPECT_EXIT(crash(true), testing::ExitedWithCode(42), "");
    EXPECT_TRUE(std::filesystem::exists(marker));
}
