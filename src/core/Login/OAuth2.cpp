/*
 * Carries a browser sign-in from fresh secrets to the account token. The constructor draws the
 * secrets, launchRedirectCallbackServer binds the port and runs the listen loop on its own thread,
 * and openBrowserForLogin opens a page that redirects back to that port. The callback arrives on a
 * server worker, which checks the state and makes two requests: code to access token, then access
 * token to account token. The server has to listen before the browser opens, or the redirect finds
 * nobody there. serverMutex_ guards the server's state and thread, infoMutex_ the endpoints.
 */
#include "core/Login/OAuth2.h"

#include "core/Login/AccountRequests.h"
#include "base/Log.h"

#include "ExternalBrowser.h"

#include <httplib.h>
#include <openssl/crypto.h>

#include <sys/socket.h>

#include <chrono>
#include <span>

namespace qv::oauth {

namespace {

const log::Logger networkLogger{"network"};

const std::string authorizationFailed = "Authorization failed.";
const std::string signInFailed = "Sign-in failed. Return to LUMORA and try again.";

// Enough of a secret to tell two apart in the log, never the secret itself.
std::string elided(std::string_view secret)
{
    return std::string(secret.substr(0, 4)) + "...";
}

// The sizes are compared first because CRYPTO_memcmp reads expected.size() bytes from both sides
// and would run past a shorter received state. Its running time does not depend on where the bytes
// differ.
bool sameState(std::string_view received, std::string_view expected)
{
    return received.size() == expected.size()
           && CRYPTO_memcmp(received.data(), expected.data(), expected.size()) == 0;
}

bool accountUrlsAllowed(const OAuthServerInfo& info)
{
    bool allowed = true;
    // Both URLs are checked even after the first is refused, so the log names each bad one.
    for (const std::string* url : {&info.memberAuthUrl, &info.userCenterUrl}) {
        if (!accountUrlAllowed(*url)) {
            networkLogger.error("the account service address \"{}\" is refused: sign-in needs https", *url);
            allowed = false;
        }
    }
    return allowed;
}

// The HTTP library's default adds SO_REUSEPORT, which would let another
// program of the same user listen on the redirect port beside us and take
// callbacks; plain address reuse still refuses a port in use.
void reuseAddressOnly(int socket)
{
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Gives the token only for an answered request with status 200 whose body has the named data
// member; the two failures are logged apart, with `exchange` saying which step it was.
std::optional<std::string> tokenFromReply(const FormReply& reply, const char* member, std::string_view exchange)
{
    if (!reply.answered || reply.status != 200) {
        networkLogger.error("{} failed, error: {}, body: {}", exchange, reply.error, bodyForLog(reply.body));
        return std::nullopt;
    }
    auto token = dataMember(reply.body, member);
    if (!token)
        networkLogger.error("{} failed, error: no data.{} in the reply, body: {}", exchange, member,
                            bodyForLog(reply.body));
    return token;
}

std::span<const unsigned char> bytesOf(std::string_view text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

} // namespace

std::string LoginService::OAuth2::RedirectURIInfo::getFullURL() const
{
    return "http://" + host + ":" + std::to_string(port) + path;
}

std::shared_ptr<LoginService::OAuth2> LoginService::OAuth2::create(LoginService& service)
{
    return std::shared_ptr<OAuth2>(new OAuth2(service));
}

LoginService::OAuth2::OAuth2(LoginService& service)
    : service_(service)
    , info_(service.environment().serverInfo())
    , server_(std::make_unique<httplib::Server>())
{
    const auto& random = service.environment().randomBytes;
    const auto port = makeRedirectPort(random);
    auto state = makeState(random);
    auto pkce = makePKCECredential(random);
    // All three draws must succeed before any is stored: a failed attempt keeps port 0, an empty
    // state and usable_ false, which launchRedirectCallbackServer turns away.
    if (!port || !state || !pkce) {
        networkLogger.error("the random source failed: no sign-in attempt can start");
        return;
    }
    usable_ = true;
    redirect_.port = *port;
    state_ = std::move(*state);
    pkce_ = std::move(*pkce);
    // Socket options take effect when the socket is created, so this has to come before
    // bind_to_port.
    server_->set_socket_options(reuseAddressOnly);
    networkLogger.debug("Qv OAuth new attempt: redirect port {}, state {}, code challenge {}", redirect_.port,
                        elided(state_), elided(pkce_.codeChallenge));
}

LoginService::OAuth2::~OAuth2()
{
    shutdown();
}

LoginService::OAuth2::OAuthServerInfo LoginService::OAuth2::serverInfo() const
{
    std::lock_guard lock(infoMutex_);
    return info_;
}

bool LoginService::OAuth2::listening() const
{
    std::lock_guard lock(serverMutex_);
    // serverState_ stays at listening when the loop ends without a shutdown; loopEnded_ tells that
    // case apart.
    return serverState_ == ServerState::listening && !loopEnded_.load();
}

bool LoginService::OAuth2::launchRedirectCallbackServer()
{
    if (!usable_) {
        networkLogger.error("the sign-in cannot start: its attempt has no secrets");
        return false;
    }
    if (!accountUrlsAllowed(serverInfo()))
        return false;
    std::lock_guard lock(serverMutex_);
    // A server is launched once per attempt: a second call, or one after a stop or a failed bind,
    // gets false here.
    if (serverState_ != ServerState::idle)
        return false;
    // Binding here, apart from listening, lets a port in use be reported to the caller instead of
    // being lost on the listening thread.
    if (!server_->bind_to_port(redirect_.host, redirect_.port)) {
        serverState_ = ServerState::decommissioned;
        networkLogger.warn("the sign-in's redirect server cannot listen on {}:{}", redirect_.host, redirect_.port);
        return false;
    }
    // The route is in place before the loop starts, so the first request already finds it. The
    // handler holds a bare `this`, which stays valid because the destructor joins the listening
    // thread.
    server_->Get(redirect_.path, [this](const httplib::Request& request, httplib::Response& response) {
        handleCallback(request, response);
    });
    serverState_ = ServerState::listening;
    listeningThread_ = std::thread([this] {
        server_->listen_after_bind();
        loopEnded_ = true;
    });
    // The library's stop() acts only on a loop that runs: a shutdown right
    // after this must find it running.
    while (!server_->is_running() && !loopEnded_.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
}

void LoginService::OAuth2::openBrowserForLogin()
{
    const OAuthServerInfo info = service_.environment().serverInfo();
    {
        // The fresh endpoints are stored so that the callback exchanges its code with the same
        // environment the browser was sent to.
        std::lock_guard lock(infoMutex_);
        info_ = info;
    }
    if (!accountUrlsAllowed(info))
        return;
    const std::string redirectUri = redirect_.getFullURL();
    networkLogger.debug("Qv OAuth authorization url: {}",
                        authorizationUrl(info, elided(state_), redirectUri, elided(pkce_.codeChallenge)));
    external_browser::open(authorizationUrl(info, state_, redirectUri, pkce_.codeChallenge));
}

void LoginService::OAuth2::shutdown()
{
    // Held through the join, so that a second caller returns only once the server has really
    // ended. With no server launched there is nothing to join and the call does nothing.
    std::lock_guard stopping(shutdownMutex_);
    std::thread ending;
    {
        std::lock_guard lock(serverMutex_);
        if (serverState_ == ServerState::listening) {
            server_->stop();
            serverState_ = ServerState::stopped;
        }
        // The thread is moved out and joined after serverMutex_ is released, so listening() does
        // not block while callbacks finish.
        ending = std::move(listeningThread_);
    }
    // The listen loop ends once the workers have answered every callback in
    // flight.
    if (ending.joinable())
        ending.join();
}

void LoginService::OAuth2::handleCallback(const httplib::Request& request, httplib::Response& response)
{
    const CallbackQuery query = readCallbackQuery(request.target);
    // A request without both values is answered before it reaches the attempt, so a stray visit
    // neither uses it up nor raises an event.
    if (!query.code || !query.state) {
        response.set_content(authorizationFailed, "text/plain");
        return;
    }
    switch (onReceivingAuthCodeAndState(*query.code, *query.state)) {
    case CallbackOutcome::signedIn:
        response.set_redirect(serverInfo().memberAuthUrl + "/app-signin-success");
        return;
    case CallbackOutcome::failed:
        response.set_content(signInFailed, "text/plain");
        return;
    case CallbackOutcome::refused:
        response.set_content(authorizationFailed, "text/plain");
        return;
    }
}

LoginService::OAuth2::CallbackOutcome LoginService::OAuth2::onReceivingAuthCodeAndState(const std::string& code,
                                                                                        const std::string& state)
{
    // An early look, so that a late callback on a used attempt is refused before its state is
    // compared and raises no mismatch event. It does not settle a race: two callbacks may both
    // pass here, and the exchange below lets one through.
    if (used_.load())
        return CallbackOutcome::refused;
    // A wrong state leaves used_ false, so the genuine callback can still complete the attempt. A
    // failed token exchange further down does not: the attempt is spent by then.
    if (!sameState(state, state_)) {
        service_.onEvent(CallbackEvent::authStateMismatch);
        return CallbackOutcome::failed;
    }
    // One callback per attempt: a replay, or a second one racing this one,
    // exchanges nothing.
    if (used_.exchange(true))
        return CallbackOutcome::refused;

    // One snapshot serves both exchanges, so a concurrent openBrowserForLogin cannot switch
    // endpoints between them.
    const OAuthServerInfo info = serverInfo();
    const auto accessToken = exchangeAuthCodeForAccessToken(info, code);
    if (!accessToken) {
        service_.onEvent(CallbackEvent::accessTokenExchangeFail);
        return CallbackOutcome::failed;
    }
    const auto token = exchangeAccessTokenForQvToken(info, *accessToken);
    if (!token) {
        service_.onEvent(CallbackEvent::qvTokenExchangeFail);
        return CallbackOutcome::failed;
    }
    service_.stopTimer();
    service_.onEvent(CallbackEvent::success, *token);
    // The stop is handed to the service because this runs on a redirect-server worker: calling
    // shutdown here would wait for the very callback that is making the call.
    service_.stopServerLater(shared_from_this());
    return CallbackOutcome::signedIn;
}

std::optional<std::string> LoginService::OAuth2::exchangeAuthCodeForAccessToken(const OAuthServerInfo& info,
                                                                                 const std::string& code)
{
    // OAuth requires the redirect_uri to equal the one in the authorization request; both come
    // from redirect_, which does not change after construction. The verifier lets the server
    // recompute the challenge it was shown earlier.
    const FormReply reply =
        postForm(info.userCenterUrl, "/oauth/authorization",
                 {{"Authorization", "Basic " + base64(bytesOf(info.clientId + ":" + info.clientSecret))}},
                 {{"grant_type", "authorization_code"},
                  {"code", code},
                  {"redirect_uri", redirect_.getFullURL()},
                  {"code_verifier", pkce_.codeVerifier}});
    return tokenFromReply(reply, "access_token", "auth code <-> access token exchange");
}

std::optional<std::string> LoginService::OAuth2::exchangeAccessTokenForQvToken(const OAuthServerInfo& info,
                                                                               const std::string& accessToken)
{
    const FormReply reply =
        postForm(info.userCenterUrl, "/oauth/qv_token", {{"Authorization", "Bearer " + accessToken}}, {});
    return tokenFromReply(reply, "token", "access token <-> qv token exchange");
}

} // namespace qv::oauth
