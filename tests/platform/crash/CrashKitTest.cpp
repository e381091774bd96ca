/*
 * Exercises the crash reporting chain: parsing the service address, queueing events in a folder,
 * writing their text and sending them. An event is added to the outbox as text, and the uploader
 * posts the oldest one, then removes it or tries again later according to the reply. The uploader
 * test replaces network and time with fakes that are shared with the uploader's thread, so it
 * moves the clock only once that thread has settled into waiting. The outbox tests use real
 * folders, cleared before and after use.
 */
#include "platform/crash/Dsn.h"
#include "platform/crash/Envelope.h"
#include "platform/crash/Outbox.h"
#include "platform/crash/Uploader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The process id keeps test runs side by side apart, and remove_all clears what an earlier run
// with the same id left. The folder is not created here, so the outbox has to do that itself.
fs::path freshOutboxFolder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("lumora-crashkit-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(folder);
    return folder;
}

} // namespace

TEST(CrashKitDsn, ParsesOnlyProjectAddresses)
{
    // 32 hex digits in both cases; the rows below show that 16 digits, or a single "g" among 32,
    // are refused.
    const std::string key = "0123456789abcdef0123456789ABCDEF";
    struct Row {
        std::string text;
        bool valid;
    };
    // Besides the key, a valid address needs https, a host, a port within 65535 if one is given,
    // and a project number at the end of the path with no query after it.
    const Row rows[] = {
        {"https://" + key + "@o1.ingest.reports.example/42", true},
        {"https://" + key + ":secret@reports.example:8443/sub/path/7", true},
        {"ftp://" + key + "@reports.example/42", false},
        {"http://" + key + "@reports.example/42", false},
        {"http://" + key + "@127.0.0.1:9/42", false}, // loopback http only for tests
        {"https://0123456789abcdef@reports.example/42", false},
        {"https://0123456789abcdef0123456789abcdeg@reports.example/42", false},
        {"https://" + key + "@reports.example/", false},
        {"https://" + key + "@reports.example", false},
        {"https://" + key + "@/42", false},
        {"https://" + key + "@reports.example/42?x=1", false},
        {"https://" + key + "@reports.example:99999/42", false},
        {"", false},
    };
    for (const auto& row : rows)
        EXPECT_EQ(crashkit::parseDsn(row.text).has_value(), row.valid) << row.text;

    const auto dsn = crashkit::parseDsn("https://" + key + ":secret@reports.example:8443/sub/path/7");
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->origin(), "https://reports.example:8443");
    // The last path segment is the project and what comes before it is kept as a prefix:
    // "/sub/path/7" becomes "/sub/path" + "/api/7/envelope/".
    EXPECT_EQ(dsn->envelopePath(), "/sub/path/api/7/envelope/");
    // The part after the colon in the address is accepted but does not appear in the header.
    EXPECT_EQ(dsn->authHeader(), "Sentry sentry_version=7, sentry_client=lumora-crashkit/1.0, sentry_key=" + key);
    // Without a port in the address the origin still names one, the https default.
    EXPECT_EQ(crashkit::parseDsn("https://" + key + "@reports.example/42")->origin(), "https://reports.example:443");

    // This switch is global to the process, so it is turned off again below; otherwise later tests
    // would accept loopback http. Even while it is on, http to another host is refused.
    crashkit::allowLoopbackHttpForTests(true);
    EXPECT_TRUE(crashkit::parseDsn("http://" + key + "@127.0.0.1:9/42"));
    EXPECT_FALSE(crashkit::parseDsn("http://" + key + "@reports.example/42"));
    crashkit::allowLoopbackHttpForTests(false);
}

TEST(CrashKitOutbox, KeepsTheNewestWithinItsLimits)
{
    const auto folder = freshOutboxFolder("limits");
    {
        crashkit::Outbox outbox(folder);
        // With the default limit of 100 events, adding 150 pushes out "event 0" to "event 49".
        for (int i = 0; i < 150; ++i)
            ASSERT_TRUE(outbox.add("event " + std::to_string(i)));
        EXPECT_EQ(outbox.size(), 100u);
        EXPECT_EQ(outbox.takeDropped(), 50u);
        // Taking the dropped count also resets it, so each loss is reported once.
        EXPECT_EQ(outbox.takeDropped(), 0u);
        EXPECT_EQ(outbox.read(*outbox.oldest()), "event 50");
    }
    // A new outbox over the same folder takes the events over, oldest first.
    crashkit::Outbox again(folder, 100, 2000);
    // The 100 stored events hold 50*8 + 50*9 = 850 bytes, within the new limit of 2000, so taking
    // them over drops none.
    EXPECT_EQ(again.read(*again.oldest()), "event 50");
    // 1999 bytes leave room for one more byte, and the shortest stored event has 8, so all 100
    // older ones have to go.
    ASSERT_TRUE(again.add(std::string(1999, 'x')));
    EXPECT_EQ(again.size(), 1u) << "the byte limit drops the oldest first";
    EXPECT_EQ(again.takeDropped(), 100u);
    again.remove(*again.oldest());
    EXPECT_FALSE(again.oldest());
    fs::remove_all(folder);
}

TEST(CrashKitEnvelope, HomeFolderReadsAsTilde)
{
    // The home path is replaced only where it ends at a path boundary; "/home/anna" merely begins
    // with the same letters and stays.
    EXPECT_EQ(crashkit::withHomeAsTilde("open /home/ann/a.wav and /home/anna/b", "/home/ann"),
              "open ~/a.wav and /home/anna/b");
    // A slash at the end of the home folder makes no difference, and a closing quote counts as a
    // boundary.
    EXPECT_EQ(crashkit::withHomeAsTilde("\"/home/ann\"", "/home/ann/"), "\"~\"");
    // A home of "/" would match the start of every absolute path, so it is left alone.
    EXPECT_EQ(crashkit::withHomeAsTilde("/x", "/"), "/x");

    const crashkit::EventContext context{"com.quorvane.lumora@0.1", "plugin@Unknown", std::nullopt, "/home/ann"};
    // The last argument is the event's time; 0 has to come out as the start of 1970 in the
    // timestamp checked below.
    const auto text = crashkit::messageEnvelope(context, crashkit::Level::error, "qv-log[fileIO]",
                                                "missing /home/ann/ir.wav", 0);
    EXPECT_NE(text.find("\"formatted\":\"missing ~/ir.wav\""), std::string::npos) << text;
    EXPECT_EQ(text.find("/home/ann"), std::string::npos);
    EXPECT_NE(text.find("\"timestamp\":\"1970-01-01T00:00:00Z\""), std::string::npos);

    // The record starts with the signal, release and environment lines; the remaining lines are
    // stack frames, innermost first.
    const auto crash = crashkit::parseCrashRecord(
        "fatal signal 11\nrelease r@1\nenvironment plugin@Host\n/home/ann/lib.so(f+0x1) [0x10]\n/usr/bin/host(+0x2) [0x20]\n",
        5);
    ASSERT_TRUE(crash);
    EXPECT_EQ(crash->signal, 11);
    EXPECT_EQ(crash->frames.size(), 2u);
    const auto crashText = crashkit::crashEnvelope(context, *crash);
    // The release comes from the record and not from the context, since the crash may have
    // happened under another release than the one sending it.
    EXPECT_NE(crashText.find("\"release\":\"r@1\""), std::string::npos);
    EXPECT_NE(crashText.find("\"type\":\"SIGSEGV\""), std::string::npos);
    // Outermost frame first.
    EXPECT_LT(crashText.find("/usr/bin/host"), crashText.find("~/lib.so"));
    EXPECT_EQ(crashText.find("/home/ann"), std::string::npos);
    // Text without the expected form gives an empty result instead of a partly filled record.
    EXPECT_FALSE(crashkit::parseCrashRecord("garbage", 0));
}

namespace {

// Records each posted body and answers from a scripted queue. Once the queue is empty it answers
// 200, so a test scripts only the replies that matter to it.
class FakeTransport : public crashkit::Transport {
public:
    crashkit::PostReply post(const crashkit::Dsn&, std::string_view envelope) override
    {
        // post runs on the uploader's thread while the test polls posts(), so both take the lock.
        std::lock_guard lock(mutex);
        bodies.emplace_back(envelope);
        crashkit::PostReply reply;
        if (!replies.empty()) {
            reply = replies.front();
            replies.pop_front();
        } else {
            reply.status = 200;
        }
        return reply;
    }
    std::size_t posts()
    {
        std::lock_guard lock(mutex);
        return bodies.size();
    }

    std::mutex mutex;
    std::deque<crashkit::PostReply> replies;
    std::vector<std::string> bodies;
};

// A clock that moves only when the test changes it. Deadlines are not slept through: each wait
// lasts about a millisecond of real time, after which the uploader reads now() again and decides
// whether its next try is due.
class FakeClock : public crashkit::UploadClock {
public:
    TimePoint now() const override { return TimePoint(std::chrono::seconds(seconds.load())); }
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint) override
    {
        ++waits;
        // Waiting on the real condition variable releases the lock and lets a wake or stop cut the
        // wait short.
        cv.wait_for(lock, 1ms);
    }
    // Returns once the uploader waits again: it has then worked out when its
    // next try is due, so moving the clock cannot race that.
    void awaitWaiting()
    {
        const long long before = waits.load();
        // Gives up after about two seconds, so a stuck uploader cannot hang the test; the checks
        // that follow then show the failure.
        for (int i = 0; i < 2000 && waits.load() == before; ++i)
            std::this_thread::sleep_for(1ms);
    }
    // Atomic because the test advances it while the uploader's thread reads it.
    std::atomic<long long> seconds{1000};
    std::atomic<long long> waits{0};
};

// Polls for about two seconds and lets a last call decide the result. The condition runs many
// times, so it must not have side effects.
bool eventually(const std::function<bool()>& done)
{
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(1ms);
    return done();
}

} // namespace

// Follows one event through four tries by the fake clock: at 1000 s, at 1030 after the requested
// 30 s, at 1031 after the first backoff of 1 s, and at 1033 after the doubled one.
TEST(CrashKitUploader, HonoursRetryAfterAndBacksOff)
{
    const auto folder = freshOutboxFolder("retry");
    crashkit::Outbox outbox(folder);
    FakeTransport transport;
    FakeClock clock;
    // A status of 0 stands for no answer at all; the second member is the service's Retry-After,
    // where it sent one.
    transport.replies = {{429, 30s}, {0, std::nullopt}, {503, std::nullopt}, {200, std::nullopt}};
    std::vector<std::string> warnings;
    // The uploader uses the outbox, transport, clock and warning list declared above it, so being
    // declared last it is also destroyed first.
    crashkit::Uploader uploader(outbox, *crashkit::parseDsn("https://0123456789abcdef0123456789abcdef@r.example/1"),
                                transport, clock, [&](std::string line) { warnings.push_back(line); });
    outbox.add("one");
    // The event was queued before the start, so the uploader has to find it without a wake.
    uploader.start();

    ASSERT_TRUE(eventually([&] { return transport.posts() == 1; }));
    clock.awaitWaiting();
    clock.seconds += 29;
    // Twenty real milliseconds leave the uploader time for several rounds of its short waits, so a
    // try made too early would be seen.
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(transport.posts(), 1u) << "no retry before Retry-After has passed";
    clock.seconds += 1;
    ASSERT_TRUE(eventually([&] { return transport.posts() == 2; }));
    clock.awaitWaiting();
    // No answer: 1 s; then 2 s.
    clock.seconds += 1;
    ASSERT_TRUE(eventually([&] { return transport.posts() == 3; }));
    clock.awaitWaiting();
    // Only one of the two seconds has passed, at 1032, so the count must stay at 3.
    clock.seconds += 1;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(transport.posts(), 3u);
    clock.seconds += 1;
    ASSERT_TRUE(eventually([&] { return outbox.size() == 0; }));
    EXPECT_EQ(transport.posts(), 4u);

    // A refusal for good leaves the outbox with a warning; the next event
    // goes at once.
    transport.replies = {{400, std::nullopt}};
    outbox.add("bad");
    outbox.add("good");
    uploader.wake();
    // The clock is not moved in this part, so the outbox can only empty if "good" goes out without
    // any backoff after the refusal.
    ASSERT_TRUE(eventually([&] { return outbox.size() == 0; }));
    // Stopping first means the bodies and warnings can be read below without the lock.
    uploader.stop();
    EXPECT_EQ(transport.bodies, (std::vector<std::string>{"one", "one", "one", "one", "bad", "good"}));
    // The three earlier failures were temporary and gave no warning; only the refused event did.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "crash reports: the service refused an event (status 400)");
    fs::remove_all(folder);
}
