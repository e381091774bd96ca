// The sign-in service end to end on loopback: Start, the browser's callback,
// both token exchanges against a fake account API, Reset, the ten-minute
// timer and the delegates.
#include "LoginRig.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace {

using namespace login_test;
using qv::oauth::LoginService;

// Lets a braced list stand in a comparison, where it would have no type of its own.
std::vector<CallbackEvent> events(std::initializer_list<CallbackEvent> list)
{
    return list;
}

std::string basicAuthorization(const qv::oauth::OAuthServerInfo& info)
{
    const std::string pair = info.clientId + ":" + info.clientSecret;
    return "Basic " + qv::oauth::base64({reinterpret_cast<const unsigned char*>(pair.data()), pair.size()});
}

// A listening socket on 127.0.0.1:port, as another program would hold it.
class TakenPort {
public:
    explicit TakenPort(int port)
        : fd(::socket(AF_INET, SOCK_STREAM, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // True only if the port was bound and is being listened on. A failed socket call leaves fd
        // at -1, the bind then fails, and this stays false, so tests have to check it first.
        taken = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && ::listen(fd, 1) == 0;
    }
    ~TakenPort() { ::close(fd); }
    int fd;
    bool taken = false;
};

TEST(LoginService, StartBeginsOnceAndOpensTheSignInPage)
{
    FakeAccountApi api;
    LoginRig rig(api.url());
    EXPECT_FALSE(rig.service->isLoginProcessRunning());
    // Returns after the start event, yet the browser is opened later, which is why the address is
    // waited for below.
    rig.start();
    rig.service->start();
    ASSERT_TRUE(waitUntil([&] { return rig.browserUrls().size() == 1; }));
    // Gives a wrong second event or second page time to turn up before the counts are compared.
    std::this_thread::sleep_for(50ms);

    EXPECT_EQ(rig.first.events(), events({CallbackEvent::oneInstanceStartTheProcess}));
    EXPECT_EQ(rig.second.events(), rig.first.events());
    EXPECT_FALSE(rig.first.received()[0].token);
    EXPECT_TRUE(rig.service->isLoginProcessRunning());
    EXPECT_TRUE(rig.service->timerRunning());
    const auto attempt = rig.attempt();
    // Built from the attempt's own state, port and challenge, so the page and the later callback
    // are known to belong to the same attempt.
    EXPECT_EQ(rig.browserUrls(),
              std::vector<std::string>{qv::oauth::authorizationUrl(rig.info, attempt->state(),
                                                                   attempt->redirect().getFullURL(),
                                                                   attempt->pkce().codeChallenge)});
    EXPECT_EQ(attempt->redirect().getFullURL(), "http://127.0.0.1:" + std::to_string(attempt->redirect().port) + "/callback");
    EXPECT_EQ(getCallback(attempt->redirect().port, "").body, "Authorization failed.");
}

TEST(LoginService, ATakenPortFailsEveryStartUntilReset)
{
    FakeAccountApi api;
    LoginRig rig(api.url());
    // The rig already holds an attempt before any start, so its port can be taken from under the
    // service.
    const int port = rig.attempt()->redirect().port;
    TakenPort other(port);
    ASSERT_TRUE(other.taken);

    for (int start = 0; start < 2; ++start) {
        rig.service->start();
        // Each start adds two events, the start and the failure, so the totals to wait for are 2
        // and then 4.
        ASSERT_TRUE(rig.first.waitForEvents(2 * (start + 1)));
    }
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.first.events(), events({CallbackEvent::oneInstanceStartTheProcess, CallbackEvent::redirectURIServerError,
                                          CallbackEvent::oneInstanceStartTheProcess, CallbackEvent::redirectURIServerError}));
    EXPECT_EQ(rig.second.events(), rig.first.events());
    EXPECT_TRUE(rig.browserUrls().empty());
    // A failed start keeps its attempt and therefore its port; only the reset below draws another.
    // The old port stays taken until the end of the test, so the next start can succeed only on a
    // new one.
    EXPECT_EQ(rig.attempt()->redirect().port, port);

    rig.service->reset();
    EXPECT_NE(rig.attempt()->redirect().port, port);
    rig.start();
    EXPECT_TRUE(waitUntil([&] { return rig.browserUrls().size() == 1; }));
    EXPECT_TRUE(rig.service->isLoginProcessRunning());
}

TEST(LoginService, SignInExchangesTheCodeThenStopsTheServer)
{
    // Created before the rig, so it also catches what the service logs while it is being built and
    // torn down.
    LogCapture log;
    FakeAccountApi api;
    LoginRig rig(api.url());
    rig.start();
    const auto attempt = rig.attempt();
    const int port = attempt->redirect().port;

    // Without a state the callback is refused and the attempt goes on.
    const auto refused = rig.callback("code=the-code");
    // Refusals are answered with status 200 as well; only the body tells them from a success page.
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.body, "Authorization failed.");

    // Two things are checked at once: the code has characters that must be escaped when passed on,
    // and the second state must lose to the first.
    const auto answer = rig.callback(rig.goodQuery("c+/=1") + "&state=ignored");
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.location, "https://member.lumora.invalid/app-signin-success");
    // Waiting for the second delegate is taken to cover the first, which was added earlier, so
    // both lists can be read from here on.
    ASSERT_TRUE(rig.second.waitForEvents(2));
    const auto result = rig.first.received().back();
    EXPECT_EQ(result.event, CallbackEvent::success);
    // The delegates get the token of the second exchange; the access token from the first serves
    // only to ask for it.
    EXPECT_EQ(result.token, api.accountToken);
    EXPECT_EQ(rig.second.received().back().token, api.accountToken);
    EXPECT_FALSE(rig.service->timerRunning());

    const auto sent = api.received();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].path, "/oauth/authorization");
    EXPECT_EQ(sent[0].authorization, basicAuthorization(rig.info));
    EXPECT_EQ(sent[0].contentType, "application/x-www-form-urlencoded");
    // The code arrived as c+/=1 and leaves as c%2B%2F%3D1. The verifier sent here is the one whose
    // challenge went out in the page's address, and the redirect address is the same as there.
    EXPECT_EQ(sent[0].body, "code=c%2B%2F%3D1&code_verifier=" + attempt->pkce().codeVerifier
                                + "&grant_type=authorization_code&redirect_uri=http%3A%2F%2F127.0.0.1%3A"
                                + std::to_string(port) + "%2Fcallback");
    EXPECT_EQ(sent[1].path, "/oauth/qv_token");
    // The second request carries the first reply's token in its header and has no body.
    EXPECT_EQ(sent[1].authorization, "Bearer " + api.accessToken);
    EXPECT_EQ(sent[1].contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(sent[1].body, "");

    // A replay within the second before the server stops exchanges nothing.
    const auto replay = rig.callback(rig.goodQuery());
    EXPECT_EQ(replay.body, "Authorization failed.");
    EXPECT_EQ(api.received().size(), 2u);
    EXPECT_EQ(rig.first.received().size(), 2u);

    // The server outlives the success until the fake clock has moved by the stop delay, so this
    // holds no matter how long the steps above took.
    EXPECT_TRUE(rig.service->isLoginProcessRunning());
    rig.clock.advance(LoginService::stopDelayAfterSuccess);
    // The service notices the new time at its next look at the clock, not inside advance(), hence
    // the wait.
    EXPECT_TRUE(waitUntil([&] { return !rig.service->isLoginProcessRunning(); }));
    // Status 0 means that nothing listens on the old port any more.
    EXPECT_EQ(getCallback(port, rig.goodQuery()).status, 0);

    // The next sign-in is a fresh attempt.
    rig.start();
    // State, verifier and port must all differ from the first attempt's, so nothing of a finished
    // sign-in is used twice.
    const auto next = rig.attempt();
    EXPECT_NE(next->state(), attempt->state());
    EXPECT_NE(next->pkce().codeVerifier, attempt->pkce().codeVerifier);
    EXPECT_NE(next->redirect().port, port);
    EXPECT_TRUE(rig.service->isLoginProcessRunning());

    // Covers the log of both attempts, but searches for the first attempt's values, the two tokens
    // and the client secret. A match in any captured line, at whatever level, fails the test.
    for (const auto& line : log.lines())
        for (const auto& secret : {attempt->state(), attempt->pkce().codeVerifier, attempt->pkce().codeChallenge,
                                   api.accessToken, api.accountToken, rig.info.clientSecret})
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
}

TEST(LoginService, AWrongStateIsReportedWithoutAnyExchange)
{
    FakeAccountApi api;
    LoginRig rig(api.url());
    rig.start();
    // Dropping the first character and adding one at the end keeps the length, so only a
    // comparison of the content can tell the two apart.
    const auto answer = rig.callback("code=c&state=" + rig.attempt()->state().substr(1) + "x");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "Sign-in failed. Return to LUMORA and try again.");
    ASSERT_TRUE(rig.second.waitForEvents(2));
    // Unlike a callback without a state, which is refused silently, a wrong one reaches the
    // delegates.
    EXPECT_EQ(rig.first.events().back(), CallbackEvent::authStateMismatch);
    EXPECT_TRUE(api.received().empty());
    // The attempt still waits for the right callback.
    EXPECT_TRUE(rig.service->isLoginProcessRunning());
    EXPECT_EQ(rig.callback(rig.goodQuery()).status, 302);
}

TEST(LoginService, AFailedExchangeIsReportedWithItsReplyBodyCut)
{
    // One way for an exchange to fail. The answer replaces the normal one at the given path, and
    // "requests" is how many calls the API then sees: 1 when the first exchange fails and the
    // second is never tried, 2 when the second fails.
    struct Row {
        const char* path;
        FakeAccountApi::Answer answer;
        CallbackEvent event;
        std::size_t requests;
        const char* logged;
    };
    // "error: Success" is the result of the transport: a reply did arrive, and it was the status,
    // 400 or 500, that made the exchange fail. With status 200 the missing member is named
    // instead. The logged bodies have their secrets emptied, so a null token shows as an empty
    // text.
    const std::vector<Row> rows{
        {"/oauth/authorization", {400, R"({"error": "invalid_grant", "code": "C0DE"})"},
         CallbackEvent::accessTokenExchangeFail, 1,
         R"(ERROR|network|auth code <-> access token exchange failed, error: Success, body: {"code":"","error":"invalid_grant"})"},
        {"/oauth/authorization", {200, R"({"data": {}})"}, CallbackEvent::accessTokenExchangeFail, 1,
         R"(ERROR|network|auth code <-> access token exchange failed, error: no data.access_token in the reply, body: {"data":{}})"},
        {"/oauth/qv_token", {500, "busy"}, CallbackEvent::qvTokenExchangeFail, 2,
         "ERROR|network|access token <-> qv token exchange failed, error: Success, body: busy"},
        {"/oauth/qv_token", {200, R"({"data": {"token": null}})"}, CallbackEvent::qvTokenExchangeFail, 2,
         R"(ERROR|network|access token <-> qv token exchange failed, error: no data.token in the reply, body: {"data":{"token":""}})"},
    };
    // API, rig and log are new for each row, because a failed exchange uses up the attempt and the
    // log is compared as a whole.
    for (const auto& row : rows) {
        LogCapture log;
        FakeAccountApi api;
        api.answer(row.path, row.answer);
        LoginRig rig(api.url());
        rig.start();
        const auto answer = rig.callback(rig.goodQuery());
        EXPECT_EQ(answer.body, "Sign-in failed. Return to LUMORA and try again.") << row.logged;
        ASSERT_TRUE(rig.second.waitForEvents(2));
        EXPECT_EQ(rig.first.events().back(), row.event) << row.logged;
        EXPECT_EQ(api.received().size(), row.requests) << row.logged;
        // Exactly one error line is allowed per failure, so a second report of the same failure
        // would be caught.
        EXPECT_EQ(log.startingWith("ERROR|"), std::vector<std::string>{row.logged});
        // The attempt is spent: a retry exchanges nothing; a Start begins afresh.
        EXPECT_EQ(rig.callback(rig.goodQuery()).body, "Authorization failed.");
        EXPECT_EQ(api.received().size(), row.requests);
        // After a failure the old server still answers but exchanges nothing more. The spent
        // attempt is replaced at the next start, without a reset.
        const auto spent = rig.attempt();
        rig.start();
        EXPECT_NE(rig.attempt()->state(), spent->state());
    }
}

TEST(LoginService, AnUnreachableApiIsAnExchangeFailure)
{
    LogCapture log;
    std::string url;
    {
        // The API lives only inside this block. Afterwards its port is closed, and the address
        // leads nowhere.
        FakeAccountApi gone;
        url = gone.url();
    }
    LoginRig rig(url);
    rig.start();
    rig.callback(rig.goodQuery());
    ASSERT_TRUE(rig.first.waitForEvents(2));
    EXPECT_EQ(rig.first.events().back(), CallbackEvent::accessTokenExchangeFail);
    // No reply came, so the transport's own error is named and the body is empty.
    EXPECT_EQ(log.startingWith("ERROR|"),
              std::vector<std::string>{"ERROR|network|auth code <-> access token exchange failed, error: Connection, body: "});
}

TEST(LoginService, ResetReplacesTheAttemptSilently)
{
    FakeAccountApi api;
    LoginRig rig(api.url());
    rig.start();
    // This pointer keeps the old attempt readable after the reset has replaced it.
    const auto before = rig.attempt();
    rig.service->reset();
    const auto after = rig.attempt();
    EXPECT_FALSE(rig.service->isLoginProcessRunning());
    EXPECT_FALSE(rig.service->timerRunning());
    // Checked without waiting: the old server must be closed by the time reset() returns.
    EXPECT_EQ(getCallback(before->redirect().port, "code=c&state=" + before->state()).status, 0);
    EXPECT_NE(after->state(), before->state());
    EXPECT_NE(after->pkce().codeVerifier, before->pkce().codeVerifier);
    // A reset is silent, so the start event must still be the only one after a pause.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(rig.first.events().size(), 1u);
    EXPECT_EQ(rig.second.events().size(), 1u);
}

TEST(LoginService, TheTimerReplacesAWaitingAttemptThenReportsIt)
{
    FakeAccountApi api;
    LoginRig rig(api.url());
    rig.start();
    const auto waiting = rig.attempt();

    // One second short of the limit nothing may happen; the next second reaches it exactly, which
    // is already enough to end the attempt.
    rig.clock.advance(LoginService::waitingLimit - 1s);
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(rig.service->isLoginProcessRunning());
    rig.clock.advance(1s);
    ASSERT_TRUE(rig.second.waitForEvents(2));
    EXPECT_EQ(rig.first.events().back(), CallbackEvent::serverClosedForWaitingTooLong);
    EXPECT_FALSE(rig.service->isLoginProcessRunning());
    // The attempt is replaced before the event goes out, so a delegate that hears of the timeout
    // already finds the new one.
    EXPECT_NE(rig.attempt()->state(), waiting->state());

    // With nothing listening the timer has nothing to say.
    rig.start();
    rig.service->reset();
    rig.clock.advance(2 * LoginService::waitingLimit);
    std::this_thread::sleep_for(50ms);
    // The three are start, timeout and the second start. The reset ended the timer along with the
    // server, so moving the clock by twice the limit adds nothing.
    EXPECT_EQ(rig.first.events().size(), 3u);
}

TEST(LoginService, AnHttpAccountUrlIsRefused)
{
    LogCapture log;
    FakeAccountApi api;
    LoginRig rig(api.url());
    // The rig's constructor switched the allowance on, so it has to be turned off after that and
    // before the start.
    qv::oauth::allowLoopbackHttpForTests(false);
    // Called on the service itself, since the rig's start() would wait for one event and two are
    // expected.
    rig.service->start();
    ASSERT_TRUE(rig.first.waitForEvents(2));
    EXPECT_EQ(rig.first.events(), events({CallbackEvent::oneInstanceStartTheProcess, CallbackEvent::redirectURIServerError}));
    EXPECT_FALSE(rig.service->isLoginProcessRunning());
    EXPECT_TRUE(rig.browserUrls().empty());
    EXPECT_EQ(log.startingWith("ERROR|"),
              std::vector<std::string>{"ERROR|network|the account service address \"" + api.url()
                                       + "\" is refused: sign-in needs https"});
}

TEST(LoginService, AFailingRandomSourceStartsNothing)
{
    LogCapture log;
    FakeAccountApi api;
    // The source fails from the constructor on, so there may be no attempt, and the test must not
    // use callback() or goodQuery().
    LoginRig rig(api.url(), [](std::span<unsigned char>) { return false; });
    rig.service->start();
    ASSERT_TRUE(rig.first.waitForEvents(2));
    EXPECT_EQ(rig.first.events(), events({CallbackEvent::oneInstanceStartTheProcess, CallbackEvent::redirectURIServerError}));
    EXPECT_FALSE(rig.service->isLoginProcessRunning());
    EXPECT_TRUE(rig.browserUrls().empty());
    // Only the beginning of the message is fixed, so the reason after it may change.
    EXPECT_FALSE(log.startingWith("ERROR|network|the sign-in cannot start").empty());
}

// A delegate that holds its first delivery until released.
class HoldingDelegate : public qv::oauth::LoginDelegate {
public:
    // Blocks the thread that delivers. The wait gives up the mutex, so the test can read "entered"
    // meanwhile; once "open" is set, later deliveries pass straight through.
    void oauthServiceCallback(qv::oauth::CallbackResult) override
    {
        std::unique_lock lock(mutex);
        entered = true;
        released.wait(lock, [&] { return open; });
    }
    void release()
    {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        // Notified after the lock is gone, so the woken thread can take it at once.
        released.notify_all();
    }
    std::mutex mutex;
    std::condition_variable released;
    bool entered = false;
    bool open = false;
};

TEST(LoginService, RemovingADelegateWaitsForItsDelivery)
{
    FakeAccountApi api;
    LoginRig rig(api.url());
    HoldingDelegate holding;
    rig.service->addDelegate(&holding);
    rig.service->start();
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard lock(holding.mutex);
        return holding.entered;
    }));
    std::atomic<bool> removed{false};
    // Removal is expected to block, so it runs on its own thread while this one watches.
    std::thread remover([&] {
        rig.service->removeDelegate(&holding);
        removed = true;
    });
    // Without the waiting, the removal would be done well within this time, and the check below
    // would fail.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(removed.load());
    // Has to come before the join: the remover waits for the delivery, and the delivery for this
    // call. The delegate is then off the list before it goes out of scope, ahead of the rig.
    holding.release();
    remover.join();
    EXPECT_TRUE(removed.load());
}

TEST(LoginService, TheLastDelegateLeavingEndsTheSignIn)
{
    FakeAccountApi api;
    LoginRig rig(api.url());
    rig.start();
    const int port = rig.attempt()->redirect().port;
    rig.service->removeDelegate(&rig.first);
    // One delegate is left, so the sign-in goes on. Removing the second ends it before the call
    // returns, which is why no wait follows. The rig's destructor removes both again, so removing
    // an absent delegate has to be harmless.
    EXPECT_TRUE(rig.service->isLoginProcessRunning());
    rig.service->removeDelegate(&rig.second);
    EXPECT_FALSE(rig.service->isLoginProcessRunning());
    EXPECT_EQ(getCallback(port, "code=c&state=s").status, 0);
    // Without a delegate nothing starts.
    rig.service->start();
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(rig.service->isLoginProcessRunning());
}

// A certificate for 127.0.0.1 that signs itself, made for this test.
void writeSelfSignedCertificate(const std::filesystem::path& certificate, const std::filesystem::path& key)
{
    EVP_PKEY* pkey = EVP_EC_gen("P-256");
    X509* x509 = X509_new();
    // The field counts from zero: 2 stands for version 3, the one that may carry the extensions
    // added below.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    // Valid from a minute ago, so the start time cannot lie in the future, and for one hour from
    // now.
    X509_gmtime_adj(X509_getm_notBefore(x509), -60);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    X509_set_pubkey(x509, pkey);
    // Points into the certificate, so it is not freed here. Using the same name as issuer is part
    // of what makes it self-signed.
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(x509, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
    // The client connects to an address rather than a host name, so that address has to be listed
    // as an alternative name of type IP. CA:TRUE marks the certificate as an authority, since it
    // will also serve as the client's list of authorities.
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        // Adds a copy, so the extension made here still has to be freed.
        X509_add_ext(x509, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // The signature covers everything set so far; a change after this line would make it invalid.
    X509_sign(x509, pkey, EVP_sha256());
    FILE* out = std::fopen(certificate.c_str(), "w");
    PEM_write_X509(out, x509);
    std::fclose(out);
    out = std::fopen(key.c_str(), "w");
    // No cipher and no password: the key is written as plain text, so the server can load it
    // without asking.
    PEM_write_PrivateKey(out, pkey, nullptr, nullptr, 0, nullptr, nullptr);
    std::fclose(out);
    X509_free(x509);
    EVP_PKEY_free(pkey);
}

TEST(LoginService, HttpsExchangesCheckTheServerCertificate)
{
    const auto folder = std::filesystem::temp_directory_path() / ("lumora-login-" + randomText(8));
    std::filesystem::create_directories(folder);
    // The files must exist before the API is built, because its constructor hands their paths to
    // the https server.
    writeSelfSignedCertificate(folder / "cert.pem", folder / "key.pem");
    FakeAccountApi api((folder / "cert.pem").string(), (folder / "key.pem").string());
    // The server stays the same in both rounds and only the client's view changes. OpenSSL takes
    // its default authorities from the file named in SSL_CERT_FILE: first the certificate itself,
    // then a file that does not exist. The variable is set before each rig is built and removed
    // after the loop, as it applies to the whole process.
    for (const bool trusted : {true, false}) {
        ::setenv("SSL_CERT_FILE", (folder / (trusted ? "cert.pem" : "missing.pem")).c_str(), 1);
        LogCapture log;
        LoginRig rig(api.url());
        // Without the loopback allowance, the first round also shows that https passes on its own.
        qv::oauth::allowLoopbackHttpForTests(false);
        rig.start();
        rig.callback(rig.goodQuery());
        ASSERT_TRUE(rig.first.waitForEvents(2));
        if (trusted) {
            EXPECT_EQ(rig.first.received().back().token, api.accountToken);
        } else {
            EXPECT_EQ(rig.first.events().back(), CallbackEvent::accessTokenExchangeFail);
            EXPECT_EQ(log.startingWith("ERROR|")[0],
                      "ERROR|network|auth code <-> access token exchange failed, error: SSLServerVerification, body: ");
        }
    }
    ::unsetenv("SSL_CERT_FILE");
    // Both requests belong to the first round. In the second the certificate check fails before
    // any request is sent, so neither the code nor the client secret leaves the client.
    EXPECT_EQ(api.received().size(), 2u);
    std::filesystem::remove_all(folder);
}

} // namespace
