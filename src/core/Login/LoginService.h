#pragma once

// The account sign-in, one service per process (Singleton<LoginService>)
// shared by every plug-in instance. A sign-in attempt (OAuth2.h) runs the
// authorization-code flow with PKCE: the account site's sign-in page opens
// in the system browser and sends the browser back to a server the attempt
// runs on 127.0.0.1; the code it brings is exchanged for the account token.
// Every registered delegate (each plug-in editor) hears every event.
//
// Threads: the service's own thread (ServiceThread) runs the Start
// procedure, the ten-minute timer and the server's stop after a success;
// the callback and its token exchanges run on the redirect server's
// workers; the commands on the page's command threads. Events are delivered
// without the service mutex. The service's threads run only while a
// delegate is registered: a host may unload the plug-in long before the
// process ends, and no thread of ours may outlive the last editor.
// Lock order: the service mutex before the environment manager's lock (an
// attempt reads the server info while the service mutex may be held); the
// delegate lock is taken while neither is held.

#include "core/Login/OAuthServerInfo.h"
#include "core/Login/PKCECredential.h"
#include "core/Login/ServiceThread.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>

namespace qv::oauth {

enum class CallbackEvent : std::int32_t {
    success = 0,                       // both exchanges succeeded; carries the account token
    oneInstanceStartTheProcess = 1,    // a Start begins an attempt
    redirectURIServerError = 2,        // the attempt cannot serve its callback (bind failed)
    authStateMismatch = 3,             // a callback's state is not the attempt's
    accessTokenExchangeFail = 4,       // the code was not exchanged for an access token
    qvTokenExchangeFail = 5,           // the access token was not exchanged for the account token
    serverClosedForWaitingTooLong = 6, // ten minutes passed without a sign-in
};

// The enumerator's name, e.g. "authStateMismatch"; empty for other values.
std::string_view eventName(CallbackEvent event);

struct CallbackResult {
    std::optional<std::string> token; // only with success
    std::optional<CallbackEvent> event;
};

class LoginDelegate {
public:
    virtual ~LoginDelegate() = default;
    // Called on the thread that delivers the event (the service's thread or
    // a redirect-server worker); must not add or remove delegates.
    virtual void oauthServiceCallback(CallbackResult result) = 0;
};

class LoginService {
public:
    class OAuth2;

    // What the service reads from outside; tests replace it.
    struct Environment {
        std::function<OAuthServerInfo()> serverInfo = currentOAuthServerInfo;
        RandomBytes randomBytes = opensslRandomBytes;
        LoginClock* clock = &steadyLoginClock();
    };

    static constexpr std::chrono::minutes waitingLimit{10};
    static constexpr std::chrono::seconds stopDelayAfterSuccess{1};

    LoginService();
    explicit LoginService(Environment environment);
    ~LoginService();
    LoginService(const LoginService&) = delete;
    LoginService& operator=(const LoginService&) = delete;

    // The first delegate starts the service's thread. Removal waits for a
    // delivery in flight; removing the last one ends the service's threads
    // and replaces the attempt (its server stopped).
    void addDelegate(LoginDelegate* delegate);
    void removeDelegate(LoginDelegate* delegate);

    // Delivers one event to every delegate, in address order, on the
    // calling thread.
    void onEvent(CallbackEvent event, std::optional<std::string> token = std::nullopt);

    // --- the page's commands
    // Queues the Start procedure on the service's thread and returns.
    void start();
    // Opens the current attempt's sign-in page again while it listens.
    void openBrowserAgain();
    bool isLoginProcessRunning();
    // Stops the timer and replaces the attempt; no event.
    void reset();

    // The ten-minute timer: an attempt still listening is replaced, then
    // event 6 is delivered.
    void timerCallback();

    // --- what an attempt asks of its service
    const Environment& environment() const { return environment_; }
    void stopTimer();
    // Stops the attempt's server once stopDelayAfterSuccess has passed.
    void stopServerLater(std::shared_ptr<OAuth2> attempt);

    // The attempt a callback would be checked against now.
    std::shared_ptr<const OAuth2> currentAttempt();
    bool timerRunning() const { return thread_.timerRunning(); }

private:
    void runStart();
    // Makes a fresh attempt current; the previous one is handed back for the
    // caller to shut down outside the service mutex.
    std::shared_ptr<OAuth2> replaceAttempt();

    const Environment environment_;
    std::mutex mutex_; // the service mutex: the current attempt
    std::shared_ptr<OAuth2> current_;

    std::mutex lifecycleMutex_; // orders registrations with the start and end of the threads
    std::shared_mutex delegatesMutex_;
    std::set<LoginDelegate*> delegates_;

    ServiceThread thread_;
};

} // namespace qv::oauth
