/*
 * Gives each sign-in test a complete setting in one process. A test creates a FakeAccountApi first
 * and passes its url() to a LoginRig, which builds the service and hooks itself in as the browser
 * launcher. The test then calls start() and plays the browser with callback(). Results come back
 * through the RecordingDelegates, the API's list of requests and the list of opened addresses, all
 * filled on other threads and therefore read as copies under a mutex. Launcher and http allowance
 * are global, so only one rig may exist at a time; its destructor puts both back.
 */
#pragma once

// The sign-in service on loopback: a fake account API (cpp-httplib, plain
// http through the test-only allowance, or https with a certificate made
// for the test), the test launcher as the system browser, delegates that
// record their events, a clock the test moves, and credentials made up at
// test time.

#include "core/Login/AccountRequests.h"
#include "core/Login/LoginService.h"
#include "core/Login/OAuth2.h"

#include "ExternalBrowser.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace login_test {

using namespace std::chrono_literals;
using qv::oauth::CallbackEvent;

// Letters and digits from the system's random device.
inline std::string randomText(std::size_t length)
{
    // The array also holds the terminating zero, so 62, not its size, is the number of characters
    // to draw from.
    static constexpr char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device device;
    std::string text;
    for (std::size_t i = 0; i < length; ++i)
        text.push_back(alphabet[device() % 62]);
    return text;
}

// Polls every 2 ms and returns false on timeout without failing the test, so a caller that depends
// on the condition has to assert the result.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s)
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// The service delivers on a thread of its own while the test reads, so the list is touched only
// under the mutex.
class RecordingDelegate : public qv::oauth::LoginDelegate {
public:
    void oauthServiceCallback(qv::oauth::CallbackResult result) override
    {
        std::lock_guard lock(mutex);
        results.push_back(std::move(result));
    }
    std::vector<qv::oauth::CallbackResult> received() const
    {
        std::lock_guard lock(mutex);
        return results;
    }
    // Takes no lock itself: received() does, and locking the same std::mutex twice on one thread
    // would hang. Each result must have its event set, as it is dereferenced unchecked.
    std::vector<CallbackEvent> events() const
    {
        std::vector<CallbackEvent> found;
        for (const auto& r : received())
            found.push_back(*r.event);
        return found;
    }
    // Counts from the delegate's creation, not from this call: after a start event, waiting for
    // the next one means asking for 2.
    bool waitForEvents(std::size_t count) const
    {
        return waitUntil([&] { return received().size() >= count; });
    }

private:
    mutable std::mutex mutex;
    std::vector<qv::oauth::CallbackResult> results;
};

// Time that moves only when the test says so.
class FakeClock : public qv::oauth::LoginClock {
public:
    TimePoint now() const override
    {
        std::lock_guard lock(mutex);
        return time;
    }
    // Ignores the time asked for and sleeps at most 1 ms of real time, releasing the caller's lock
    // meanwhile. The caller therefore has to look at now() again in a loop; in return advance()
    // takes effect without having to notify anyone.
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, TimePoint) override
    {
        cv.wait_for(lock, 1ms);
    }
    void advance(std::chrono::steady_clock::duration by)
    {
        std::lock_guard lock(mutex);
        time += by;
    }

private:
    mutable std::mutex mutex;
    TimePoint time{};
};

// The account API's two token endpoints; records what it is sent.
class FakeAccountApi {
public:
    struct Request {
        std::string path;
        std::string authorization;
        std::string contentType;
        std::string body;
    };
    struct Answer {
        int status = 200;
        std::string body;
    };

    // Plain http; with a certificate and key, https.
    FakeAccountApi(const std::string& certificate = {}, const std::string& key = {})
        : server(certificate.empty() ? std::unique_ptr<httplib::Server>(new httplib::Server)
                                     : std::unique_ptr<httplib::Server>(
                                           new httplib::SSLServer(certificate.c_str(), key.c_str())))
        , scheme(certificate.empty() ? "http" : "https")
    {
        // The two tokens are already filled here, because members are initialised in the order of
        // their declaration and these come before the server.
        answers["/oauth/authorization"] = {200, R"({"data": {"access_token": ")" + accessToken + R"("}})"};
        answers["/oauth/qv_token"] = {200, R"({"data": {"token": ")" + accountToken + R"(", "name": "u"}})"};
        // Runs on the server's threads, hence the lock around both the list and the answers.
        server->Post(R"(/oauth/.*)", [this](const httplib::Request& request, httplib::Response& response) {
            std::lock_guard lock(mutex);
            requests.push_back({request.path, request.get_header_value("Authorization"),
                                request.get_header_value("Content-Type"), request.body});
            // A path under /oauth/ with no answer set gets a default one: status 200 and an empty
            // body.
            const Answer& answer = answers[request.path];
            response.status = answer.status;
            response.set_content(answer.body, "application/json");
        });
        // Binding before the thread starts means the port is known, and url() usable, as soon as
        // the constructor returns.
        port = server->bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server->listen_after_bind(); });
        waitUntil([this] { return server->is_running(); });
    }
    ~FakeAccountApi()
    {
        // stop() makes listen_after_bind return; joining first would wait forever.
        server->stop();
        thread.join();
    }
    std::string url() const { return scheme + "://127.0.0.1:" + std::to_string(port); }
    std::vector<Request> received()
    {
        std::lock_guard lock(mutex);
        return requests;
    }
    void answer(const std::string& path, Answer a)
    {
        std::lock_guard lock(mutex);
        answers[path] = std::move(a);
    }

    // Drawn anew for each instance, so a test can search the log for exactly these texts.
    const std::string accessToken = randomText(30);
    const std::string accountToken = randomText(40);

private:
    std::unique_ptr<httplib::Server> server;
    std::string scheme;
    int port = 0;
    std::thread thread;
    std::mutex mutex;
    std::vector<Request> requests;
    std::map<std::string, Answer> answers;
};

// The browser's side of the callback.
struct CallbackAnswer {
    int status = 0; // 0: no answer
    std::string body;
    std::string location;
};

// Returns the service's own reply: a redirect is not followed, so a 302 and its Location stay
// visible. A failed connection gives status 0. The long read timeout leaves room for the token
// exchanges, which run before the browser gets its answer.
inline CallbackAnswer getCallback(int port, const std::string& query)
{
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2s);
    client.set_read_timeout(30s);
    const auto result = client.Get("/callback" + (query.empty() ? std::string() : "?" + query));
    if (!result)
        return {};
    return {result->status, result->body, result->get_header_value("Location")};
}

// Whether a listening socket could take 127.0.0.1:port now.
inline bool portIsFree(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding is enough to find out; the socket is closed at once, so the port is not held for the
    // caller.
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(fd);
    return free;
}

// A service with two recording delegates against the fake API; the
// addresses the browser was asked to open are kept. The attempt's drawn
// redirect port is one no other program holds at the time, so that a test
// meets a taken port only where it takes one itself.
class LoginRig {
public:
    explicit LoginRig(std::string apiUrl, qv::oauth::RandomBytes random = qv::oauth::opensslRandomBytes)
    {
        info.clientId = randomText(8);
        info.clientSecret = randomText(21);
        info.memberAuthUrl = "https://member.lumora.invalid";
        info.userCenterUrl = std::move(apiUrl);
        info.storeCode = "app-temp";
        qv::oauth::allowLoopbackHttpForTests(true);
        // The address is the last argument. Returning true tells the service that the browser was
        // started.
        qv::external_browser::setLauncherForTesting([this](const std::vector<std::string>& arguments) {
            std::lock_guard lock(mutex);
            opened.push_back(arguments.back());
            return true;
        });
        qv::oauth::LoginService::Environment environment;
        environment.serverInfo = [this] {
            std::lock_guard lock(mutex);
            return info;
        };
        environment.randomBytes = std::move(random);
        environment.clock = &clock;
        service = std::make_unique<qv::oauth::LoginService>(environment);
        // Each reset draws another port, at most 16 times. With a failing random source there is
        // no attempt, and the loop ends at once. No delegate is added yet, so none of this shows
        // in the recorded events.
        for (int draw = 0; draw < 16 && attempt() && !portIsFree(attempt()->redirect().port); ++draw)
            service->reset();
        service->addDelegate(&first);
        service->addDelegate(&second);
    }
    ~LoginRig()
    {
        // Delegates leave first, then the service is destroyed, and only then is the launcher
        // cleared. The service has to go explicitly here, since "opened" is declared after it and
        // would otherwise be destroyed while the launcher could still use it.
        service->removeDelegate(&first);
        service->removeDelegate(&second);
        service.reset();
        qv::external_browser::setLauncherForTesting(nullptr);
        qv::oauth::allowLoopbackHttpForTests(false);
    }

    std::vector<std::string> browserUrls()
    {
        std::lock_guard lock(mutex);
        return opened;
    }
    std::shared_ptr<const qv::oauth::LoginService::OAuth2> attempt() { return service->currentAttempt(); }
    // Starts and waits for the first delegate's next event.
    void start()
    {
        // Counted before the start, so that an event arriving during the call is not missed.
        const auto before = first.received().size();
        service->start();
        first.waitForEvents(before + 1);
    }
    CallbackAnswer callback(const std::string& query) { return getCallback(attempt()->redirect().port, query); }
    // The code goes into the query as given; a caller wanting escapes has to write them.
    std::string goodQuery(const std::string& code = "the-code")
    {
        return "code=" + code + "&state=" + attempt()->state();
    }

    // Guards info and the opened addresses, which the service reaches through the callbacks set in
    // the constructor.
    std::mutex mutex;
    qv::oauth::OAuthServerInfo info;
    FakeClock clock;
    RecordingDelegate first;
    RecordingDelegate second;
    std::unique_ptr<qv::oauth::LoginService> service;

private:
    std::vector<std::string> opened;
};

} // namespace login_test
