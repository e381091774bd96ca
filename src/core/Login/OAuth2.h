#pragma once

// One sign-in attempt: its loopback redirect, state and PKCE credential, the
// account service's endpoints it uses, and the redirect server that waits
// for the browser's callback and exchanges the code for the account token.
//
// An attempt is shared (std::shared_ptr): the service holds the current one
// and a stop scheduled after a success holds its own reference. The
// redirect server's workers use the attempt without one, which is safe
// because shutting the attempt down waits for them. A state that matches
// marks the attempt used, once: a replayed or concurrent callback exchanges
// nothing, and the next Start begins a fresh attempt.

#include "core/Login/LoginService.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace qv::oauth {

class LoginService::OAuth2 : public std::enable_shared_from_this<LoginService::OAuth2> {
public:
    using OAuthServerInfo = qv::oauth::OAuthServerInfo;

    struct RedirectURIInfo {
        std::string host = "127.0.0.1";
        int port = 0;
        std::string path = "/callback";
        // http://127.0.0.1:<port>/callback
        std::string getFullURL() const;
    };

    // What the browser is answered after a callback that carries both a
    // code and a state.
    enum class CallbackOutcome {
        signedIn, // sent on to the account site's success page
        failed,   // a wrong state or a failed exchange
        refused,  // the attempt was used already
    };

    // Reads the server info and draws port, state and PKCE credential from
    // the service's random source. When that fails the attempt is unusable:
    // its Start delivers event 2.
    static std::shared_ptr<OAuth2> create(LoginService& service);
    ~OAuth2();
    OAuth2(const OAuth2&) = delete;
    OAuth2& operator=(const OAuth2&) = delete;

    const RedirectURIInfo& redirect() const { return redirect_; }
    const std::string& state() const { return state_; }
    const PKCECredential& pkce() const { return pkce_; }
    OAuthServerInfo serverInfo() const;
    bool usable() const { return usable_; }
    // A callback's state matched: this attempt is done with.
    bool used() const { return used_.load(); }

    // From a successful bind until the server stops (or its listen loop ends
    // by itself).
    bool listening() const;

    // Binds 127.0.0.1:<port> and starts listening. False when the attempt is
    // unusable or its account URLs are refused (an ERROR line each), or the
    // port cannot be bound, which leaves the attempt decommissioned: every
    // later bind fails at once.
    bool launchRedirectCallbackServer();

    // Reads the server info afresh and opens the sign-in page in the
    // system browser (nothing when the account site's URL is refused).
    void openBrowserForLogin();

    // Stops the server and waits for its listening thread (and with it for
    // callbacks in flight). Never from a redirect-server worker.
    void shutdown();

    // The callback: the state compared, both exchanges, the events.
    CallbackOutcome onReceivingAuthCodeAndState(const std::string& code, const std::string& state);

private:
    explicit OAuth2(LoginService& service);

    void handleCallback(const httplib::Request& request, httplib::Response& response);
    std::optional<std::string> exchangeAuthCodeForAccessToken(const OAuthServerInfo& info, const std::string& code);
    std::optional<std::string> exchangeAccessTokenForQvToken(const OAuthServerInfo& info,
                                                             const std::string& accessToken);

    LoginService& service_;
    mutable std::mutex infoMutex_;
    OAuthServerInfo info_;
    RedirectURIInfo redirect_;
    std::string state_;
    PKCECredential pkce_;
    bool usable_ = false;
    std::atomic<bool> used_{false};

    enum class ServerState { idle, listening, stopped, decommissioned };
    std::mutex shutdownMutex_; // a second shutdown waits for the first
    mutable std::mutex serverMutex_;
    ServerState serverState_ = ServerState::idle;
    std::atomic<bool> loopEnded_{false};
    std::unique_ptr<httplib::Server> server_;
    std::thread listeningThread_;
};

} // namespace qv::oauth
