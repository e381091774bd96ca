/*
 * Tests crash reporting from configuration to delivery. Creating a client validates the config,
 * claims a process-wide flag and starts the kit; a sink then turns log records into events on that
 * client. The first tests use a kit that only records its calls. The later ones use the real kit,
 * which keeps events as files in a database folder and posts them, against a loopback HTTP
 * service, child processes that die from a signal, and the handler program. Only one client may be
 * open at a time, so each must be closed or destroyed before the next is created.
 */
#include "core/Sentry/SentryUtil.h"

#include "TemporaryHome.h"
#include "platform/crash/Dsn.h"
#include "platform/crash/Outbox.h"

#include <httplib.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

// Records every call the client makes into the kit.
class RecordingKit : public crashkit::CrashKit {
public:
    // A null result stands for a kit that cannot even supply options; creation then has to stop
    // before init.
    std::unique_ptr<crashkit::Options> newOptions() override
    {
        calls.push_back("newOptions");
        return failOptions ? nullptr : std::make_unique<crashkit::Options>();
    }
    // Copies the options, because the object dies with the argument when this returns. The call is
    // recorded even when the result reports failure.
    int init(std::unique_ptr<crashkit::Options> o) override
    {
        calls.push_back("init");
        options = *o;
        return initResult;
    }
    void close() override { calls.push_back("close"); }
    void captureMessageEvent(crashkit::Level level, std::string_view logger, std::string_view message) override
    {
        // The level is written as its number, so an error reads "event 2" in the expected lists.
        calls.push_back(fmt::format("event {} {} {}", static_cast<int>(level), logger, message));
    }

    bool failOptions = false;
    // Zero lets creation succeed; the failure test uses -1.
    int initResult = 0;
    std::vector<std::string> calls;
    crashkit::Options options;
};

// Builds a config that passes validation, so a test can change one field and know what caused the
// outcome.
sentry::Config validConfig()
{
    // Made once per process, since validation requires an existing handler file. The stream is a
    // temporary, so the file is written and closed before the path is returned.
    static const auto handler = [] {
        const auto path = freshFolder("resources") / "crashpad_handler";
        std::ofstream(path) << "#!/bin/sh\n";
        return path;
    }();
    sentry::Config config;
    // The .invalid domain is reserved and never resolves, so no event sent with this address can
    // reach a real service.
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
    // Each row breaks one field. NaN has its own row because it compares false with both bounds,
    // so a test for "below 0 or above 1" would let it through. The last three rows have a wrong
    // scheme, a key of 16 characters instead of 32, and no project after the slash.
    const sentry::Config invalid[] = {
        with([](sentry::Config& c) { c.dsn.clear(); }),
        with([](sentry::Config& c) { c.handlerPath += ".missing"; }),
        with([](sentry::Config& c) { c.sampleRate = 1.5; }),
        with([](sentry::Config& c) { c.sampleRate = -0.01; }),
        with([](sentry::Config& c) { c.sampleRate = std::nan(""); }),
        with([](sentry::Config& c) { c.dsn = "ftp://0123456789abcdef0123456789abcdef@reports.lumora.invalid/1"; }),
        with([](sentry::Config& c) { c.dsn = "https://0123456789abcdef@reports.lumora.invalid/1"; }),
        with([](sentry::Config& c) { c.dsn = "https://0123456789abcdef0123456789abcdef@reports.lumora.invalid/"; }),
    };
    for (const auto& config : invalid) {
        const auto result = sentry::createSentryClient(config, kit);
        ASSERT_TRUE(result.hasError());
        EXPECT_EQ(result.error(), CreateError::invalidConfig);
    }
    // Validation has to come first: a refused config must leave neither a kit call nor a claimed
    // flag behind.
    EXPECT_TRUE(kit.calls.empty());
    EXPECT_FALSE(sentry::SentryClient::isCreated.load());
    EXPECT_EQ(sentry::createErrorText(CreateError::sdkFailed), "failed to create due to sentry SDK");
    EXPECT_EQ(sentry::createErrorText(CreateError::alreadyCreated), "an instance already created");
    EXPECT_EQ(sentry::createErrorText(CreateError::invalidConfig), "failed to create due to invalid config");
}

TEST(CrashReporting, OneClientPerProcess)
{
    RecordingKit kit;
    // 0 and 1 are the ends of the accepted range. The second round also shows that a client can be
    // created again once the first has gone.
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

        // The refusal must come before the kit is touched: the call list below has a single
        // "newOptions" per round.
        const auto second = sentry::createSentryClient(config, kit);
        ASSERT_TRUE(second.hasError());
        EXPECT_EQ(second.error(), CreateError::alreadyCreated);
        // The refused attempt must not have closed or replaced the client that is already open.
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
    // Were the flag left set after a failure, every later attempt in this process would end in
    // alreadyCreated.
    EXPECT_FALSE(sentry::SentryClient::isCreated.load());

    RecordingKit failingInit;
    failingInit.initResult = -1;
    EXPECT_EQ(sentry::createSentryClient(validConfig(), failingInit).error(), CreateError::sdkFailed);
    EXPECT_FALSE(sentry::SentryClient::isCreated.load());
    // A kit that failed to start is not closed, so "close" must be missing here.
    EXPECT_EQ(failingInit.calls, (std::vector<std::string>{"newOptions", "init"}));

    RecordingKit working;
    EXPECT_TRUE(sentry::createSentryClient(validConfig(), working).hasValue());
}

TEST(CrashReporting, MoveHandsTheOpenClientOver)
{
    // Declared before the clients, so it is destroyed after them; closing a client calls into the
    // kit.
    RecordingKit kit;
    auto created = sentry::createSentryClient(validConfig(), kit);
    // A default-constructed client is closed and does not claim the flag, so it can take over an
    // open one.
    sentry::SentryClient holder;
    holder = std::move(created).value();
    EXPECT_TRUE(holder.isOpen());
    // The result still holds a client after the move, but ownership of the kit has passed to
    // holder.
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
    // Drops the calls made while the client was created, leaving only events to compare.
    kit.calls.clear();

    const auto fileIO = qv::log::Category::registerNew("fileIO");
    const qv::log::LogMeta error{qv::log::Level::ERROR, fileIO, {"/src/core/Gear/GearManager.cpp", "f", 77}};
    const qv::log::LogMeta noFile{qv::log::Level::WARN, qv::log::Category::getDefault(), {nullptr, nullptr, 0}};
    const qv::log::LogMeta debug{qv::log::Level::DEBUG, fileIO, {"A.cpp", "f", 1}};
    const qv::log::LogMeta odd{static_cast<qv::log::Level>(9), fileIO, {"A.cpp", "f", 2}};
    // Calling process directly skips the logger's level filter, so all five records become events.
    // The path is cut to its file name, a missing file reads "{unknown}", the unknown level 9
    // counts as an error, and a record without meta gets level 0, the bare name "qv-log" and no
    // location.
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
    // The logger above refers to the sink on the stack through a shared_ptr that deletes nothing,
    // so the sink has to outlive it.
    kit.calls.clear();
    logger.warn("not sent");
    logger.error("sent");
    ASSERT_EQ(kit.calls.size(), 1u);

    // Closing the client under a living sink must turn later errors into no-ops, since the logger
    // still holds that sink.
    sink.client().close();
    kit.calls.clear();
    logger.error("after close");
    EXPECT_TRUE(kit.calls.empty());
}

namespace {

// The crash-report service on loopback: records what it is sent, answers
// with the status it is given, or holds every request until released.
class FakeCrashService {
public:
    struct Request {
        std::string path;
        std::string auth;
        std::string contentType;
        std::string body;
    };

    // Port 0 takes any free port; a given port is used as it is, and port becomes -1 if it cannot
    // be bound.
    explicit FakeCrashService(int port = 0)
    {
        server.Post(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(mutex);
            // Waiting gives up the mutex, so received() and release() still work while requests
            // are held.
            released.wait(lock, [&] { return !holding; });
            requests.push_back({request.path, request.get_header_value("X-Sentry-Auth"),
                                request.get_header_value("Content-Type"), request.body});
            response.status = status;
        });
        // Bound before the thread starts, so the port is known as soon as the constructor returns.
        this->port = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
        thread = std::thread([this] { server.listen_after_bind(); });
        // Returns only once the server runs, so a test can send at once and stop() in the
        // destructor meets a running server.
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeCrashService()
    {
        // Held requests must be let go first; a handler still waiting would keep the server thread
        // from ending, and join() would hang.
        release();
        server.stop();
        thread.join();
    }
    void release()
    {
        {
            // Changed under the mutex, so a handler cannot test the flag, miss the notification
            // and then sleep on.
            std::lock_guard lock(mutex);
            holding = false;
        }
        released.notify_all();
    }
    // Hands out a copy, because the server thread may add requests while a test reads.
    std::vector<Request> received()
    {
        std::lock_guard lock(mutex);
        return requests;
    }
    // Polls until at least count requests have arrived or the time is up. More may follow, so a
    // test that wants exactly one waits a little longer and looks again.
    bool waitFor(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        const auto until = std::chrono::steady_clock::now() + timeout;
        while (received().size() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return received().size() >= count;
    }

    int port = -1;
    int status = 200;
    // Set this before the first request is sent; the handler reads it under the mutex, but a test
    // writes it directly.
    bool holding = false;

private:
    httplib::Server server;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable released;
    std::vector<Request> requests;
};

// Used both in the DSN and in the expected header, so the two always match.
const std::string testKey = "0123456789abcdef0123456789abcdef";

// Polls for up to 10 seconds (2000 steps of 5 ms), then asks one last time for the result.
bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

sentry::Config loopbackConfig(int port, const std::string& database)
{
    // Without this switch a plain http address would not do. It has to be set before the client is
    // created, as that is when the DSN is validated.
    crashkit::allowLoopbackHttpForTests(true);
    auto config = validConfig();
    // The last path part, 42, is the project; it returns in the request path "/api/42/envelope/".
    config.dsn = "http://" + testKey + "@127.0.0.1:" + std::to_string(port) + "/42";
    config.databasePath = database;
    return config;
}

// The event of an envelope: its third line.
nlohmann::json eventOf(const std::string& envelope)
{
    std::istringstream lines(envelope);
    std::string header, item, event;
    std::getline(lines, header);
    std::getline(lines, item);
    std::getline(lines, event);
    // The second line announces the size of the event in bytes; getline has removed the line
    // break, so the two must be equal.
    EXPECT_EQ(nlohmann::json::parse(item)["length"], event.size());
    return nlohmann::json::parse(event);
}

// Counts only ".envelope" files, so other files in the folder, such as the fatal marker, do not
// matter. The folder must exist, or the iterator throws.
std::size_t eventsWaiting(const std::string& database)
{
    std::size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(database))
        count += entry.path().extension() == ".envelope";
    return count;
}

} // namespace

TEST(CrashReporting, ErrorRecordArrivesOnceAtTheProjectEndpoint)
{
    FakeCrashService service;
    const auto database = (freshFolder("appdata") / ".qv_sentry").string();
    auto config = loopbackConfig(service.port, database);
    config.dist = "42";
    auto client = sentry::createSentryClient(config);
    ASSERT_TRUE(client.hasValue());
    SentrySink sink(std::move(client).value(), qv::log::Level::ERROR);
    const auto fileIO = qv::log::Category::registerNew("fileIO");
    const qv::log::LogMeta error{qv::log::Level::ERROR, fileIO, {"/src/core/Gear/GearManager.cpp", "f", 77}};
    const std::string home = std::getenv("HOME");
    // The home folder is put into the message on purpose; it must arrive shortened to "~".
    sink.process(&error, "cannot read " + home + "/Documents/ir.wav");

    ASSERT_TRUE(service.waitFor(1));
    // One request has arrived; the pause gives a duplicate time to show up before the exact count
    // is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto requests = service.received();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/api/42/envelope/");
    EXPECT_EQ(requests[0].auth, "Sentry sentry_version=7, sentry_client=lumora-crashkit/1.0, sentry_key=" + testKey);
    EXPECT_EQ(requests[0].contentType, "application/x-sentry-envelope");
    const auto event = eventOf(requests[0].body);
    EXPECT_EQ(event["level"], "error");
    EXPECT_EQ(event["logger"], "qv-log[fileIO]");
    EXPECT_EQ(event["message"]["formatted"], "{GearManager.cpp:77} cannot read ~/Documents/ir.wav");
    EXPECT_EQ(event["release"], "com.quorvane.lumora@0.1");
    EXPECT_EQ(event["environment"], "plugin@Unknown");
    EXPECT_EQ(event["dist"], "42");
    // Nothing else of the machine.
    for (const auto& member : {"user", "server_name", "contexts", "modules", "tags"})
        EXPECT_FALSE(event.contains(member)) << member;
    // Searches the raw body, so the path is caught in the envelope's headers as well as in the
    // event.
    EXPECT_EQ(requests[0].body.find(home), std::string::npos);
    EXPECT_EQ(requests[0].body.find(testKey), std::string::npos) << "the key goes in the header only";
    // The service records a request before its answer goes out, and the file can only go after
    // that, so the folder is polled.
    EXPECT_TRUE(eventually([&] { return eventsWaiting(database) == 0; }));
}

TEST(CrashReporting, EventWaitsInTheOutboxUntilTheServiceIsBack)
{
    const auto database = (freshFolder("appdata") / ".qv_sentry").string();
    int port = 0;
    {
        // Started only to learn a free port. Once it is gone nothing listens there, and sending
        // fails.
        FakeCrashService down;
        port = down.port;
    }
    {
        auto client = sentry::createSentryClient(loopbackConfig(port, database));
        ASSERT_TRUE(client.hasValue());
        client.value().captureMessageEvent(crashkit::Level::error, "qv-log", "while down");
        // Leaves time for a send attempt to fail, so the check below covers an event that was
        // tried and kept.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(eventsWaiting(database), 1u);

    FakeCrashService up(port);
    // Another process could have taken the port in between, in which case it would be -1.
    ASSERT_EQ(up.port, port);
    // This client captures nothing itself: whatever arrives was left in the database by the one
    // before.
    auto client = sentry::createSentryClient(loopbackConfig(port, database));
    ASSERT_TRUE(client.hasValue());
    ASSERT_TRUE(up.waitFor(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(up.received().size(), 1u);
    EXPECT_EQ(eventOf(up.received()[0].body)["message"]["formatted"], "while down");
    EXPECT_TRUE(eventually([&] { return eventsWaiting(database) == 0; }));
}

TEST(CrashReporting, LoggingNeverWaitsForTheService)
{
    FakeCrashService hanging;
    // Set before a client exists, so that even the first request is held.
    hanging.holding = true;
    auto client = sentry::createSentryClient(loopbackConfig(hanging.port, (freshFolder("appdata") / ".qv_sentry").string()));
    ASSERT_TRUE(client.hasValue());
    auto sink = std::make_shared<SentrySink>(std::move(client).value(), qv::log::Level::ERROR);
    const qv::log::Logger logger{"sentry", std::make_shared<qv::log::Sinks>(qv::log::Sinks{{sink}})};
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 1000; ++i)
        logger.error("record {}", i);
    // The service answers nothing during the loop, so 1000 records fit into a second only if
    // logging leaves the sending to someone else.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // Let go before the sink and its client are destroyed, so that closing does not meet a request
    // still held.
    hanging.release();
}

namespace {
// Uses _exit, which is allowed in a signal handler and skips destructors and exit handlers. The
// code 42 proves that this handler ran.
void hostHandler(int)
{
    ::_exit(42);
}
} // namespace

TEST(CrashReporting, FatalSignalLeavesAMarkerAndReachesTheHostsHandler)
{
    // Built once in the parent, so that it knows the folder in which the child leaves its marker.
    const auto config = validConfig();
    const auto marker = std::filesystem::path(config.databasePath) / crashkit::fatalMarkerFileName;
    // Runs in a child process. Exit code 3 means that the client could not be created and 4 that
    // the signal had no effect; neither matches an expected result.
    const auto crash = [&](bool hostHasHandler) {
        // The default action, or a host's handler (sanitizer builds bring
        // their own, which this replaces).
        std::signal(SIGSEGV, hostHasHandler ? hostHandler : SIG_DFL);
        // Created after the host's handler is installed, so that the kit finds that handler and
        // can pass the signal on to it.
        auto client = sentry::createSentryClient(config);
        if (client.hasError())
            std::_Exit(3);
        std::raise(SIGSEGV);
        std::_Exit(4);
    };

    // The child must still die from the signal itself, as it would without a client.
    EXPECT_EXIT(crash(false), testing::KilledBySignal(SIGSEGV), "");
    std::ifstream first(marker);
    std::string text;
    std::getline(first, text);
    EXPECT_EQ(text, "fatal signal 11");
    first.close();

    // Removed so that the second half cannot pass on the marker left by the first.
    std::filesystem::remove(marker);
    // Code 42 together with a marker shows the order: the marker is written first, then the host's
    // handler ends the process.
    EXPECT_EXIT(crash(true), testing::ExitedWithCode(42), "");
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(CrashReporting, NextClientSendsTheCrashOfAChild)
{
    FakeCrashService service;
    const auto database = (freshFolder("appdata") / ".qv_sentry").string();
    const auto config = loopbackConfig(service.port, database);
    const auto crash = [&] {
        std::signal(SIGSEGV, SIG_DFL);
        auto client = sentry::createSentryClient(config);
        if (client.hasError())
            std::_Exit(3);
        std::raise(SIGSEGV);
        std::_Exit(4);
    };
    EXPECT_EXIT(crash(), testing::KilledBySignal(SIGSEGV), "");
    // The dying process sends nothing; it only leaves its record in the database.
    EXPECT_TRUE(service.received().empty());

    // Uses the same database as the child, where it finds the crash and sends it without any call
    // from the test.
    auto client = sentry::createSentryClient(config);
    ASSERT_TRUE(client.hasValue());
    ASSERT_TRUE(service.waitFor(1));
    const auto event = eventOf(service.received()[0].body);
    EXPECT_EQ(event["level"], "fatal");
    EXPECT_EQ(event["release"], "com.quorvane.lumora@0.1");
    const auto& exception = event["exception"]["values"][0];
    EXPECT_EQ(exception["type"], "SIGSEGV");
    EXPECT_EQ(exception["mechanism"]["handled"], false);
    EXPECT_GT(exception["stacktrace"]["frames"].size(), 2u);
    // The marker must be gone once the crash is sent, or the next start would report it again.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(database) / crashkit::fatalMarkerFileName));
}

TEST(CrashReporting, HandlerProgramSendsWhatWaitsOrKeepsIt)
{
    const auto database = freshFolder("handler") / ".qv_sentry";
    int port = 0;
    {
        // Lives just long enough to yield a port on which nothing listens afterwards.
        FakeCrashService closed;
        port = closed.port;
    }
    // https to a port where nothing listens: the event stays.
    const std::string dsn = "https://" + testKey + "@127.0.0.1:" + std::to_string(port) + "/42";
    // std::system returns a wait status, so the exit code has to be extracted; -1 stands for a
    // handler that did not exit normally.
    const auto run = [&](const std::string& arguments) {
        const int status = std::system((std::string(LUMORA_CRASHPAD_HANDLER) + " " + arguments + " 2>/dev/null").c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(run("--database " + database.string() + " --url '" + dsn + "'"), 0) << "nothing waits";
    // Puts an event straight into the outbox, with no client involved, so the handler program
    // alone is responsible for it.
    crashkit::Outbox(database).add("event");
    // Exit code 1 says that something is still waiting, and the file must survive the failed
    // attempt.
    EXPECT_EQ(run("--database " + database.string() + " --url '" + dsn + "'"), 1);
    EXPECT_EQ(eventsWaiting(database.string()), 1u);
    // A URL that cannot be used as a DSN gets its own code, 2, distinct from a failed delivery.
    EXPECT_EQ(run("--database " + database.string() + " --url http://x"), 2);
}
