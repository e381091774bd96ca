/*
 * Keeps one current sign-in attempt and tells the registered delegates how it goes. start queues
 * runStart on the service's thread, which arms the timer, replaces a spent attempt, launches the
 * redirect server and opens the browser. A reset, an expired timer or the removal of the last
 * delegate puts a fresh attempt in its place. The swap happens under mutex_, but the old attempt
 * is shut down and events are delivered after it is released.
 */
#include "core/Login/LoginService.h"

#include "core/Login/OAuth2.h"
#include "base/Log.h"

#include <utility>

namespace qv::oauth {

namespace {
const log::Logger networkLogger{"network"};
} // namespace

std::string_view eventName(CallbackEvent event)
{
    // There is no default case, so a compiler can warn when a new enumerator lacks its name.
    switch (event) {
    case CallbackEvent::success: return "success";
    case CallbackEvent::oneInstanceStartTheProcess: return "oneInstanceStartTheProcess";
    case CallbackEvent::redirectURIServerError: return "redirectURIServerError";
    case CallbackEvent::authStateMismatch: return "authStateMismatch";
    case CallbackEvent::accessTokenExchangeFail: return "accessTokenExchangeFail";
    case CallbackEvent::qvTokenExchangeFail: return "qvTokenExchangeFail";
    case CallbackEvent::serverClosedForWaitingTooLong: return "serverClosedForWaitingTooLong";
    }
    return {};
}

LoginService::LoginService()
    : LoginService(Environment{})
{
}

LoginService::LoginService(Environment environment)
    : environment_(std::move(environment))
    , thread_(*environment_.clock)
{
    // Created in the body, once all members exist, because the attempt is given this service.
    // current_ is then set until the destructor, which is why the methods use it unchecked.
    current_ = OAuth2::create(*this);
}

LoginService::~LoginService()
{
    // The thread stops first, so that no queued start or timer call meets the emptied current_.
    thread_.stop();
    std::shared_ptr<OAuth2> last;
    {
        std::lock_guard lock(mutex_);
        last = std::move(current_);
    }
    // Callbacks in flight still deliver to the delegate set, which is alive
    // until this body ends.
    last->shutdown();
}

void LoginService::addDelegate(LoginDelegate* delegate)
{
    // Held across both the insertion and the thread's start; otherwise a removal of the last
    // delegate could stop the thread in between and leave this one registered without it.
    std::lock_guard lifecycle(lifecycleMutex_);
    {
        std::unique_lock lock(delegatesMutex_);
        delegates_.insert(delegate);
    }
    thread_.start();
}

void LoginService::removeDelegate(LoginDelegate* delegate)
{
    std::lock_guard lifecycle(lifecycleMutex_);
    {
        // Released before thread_.stop(): a task on that thread may be in onEvent and need this
        // lock to finish.
        std::unique_lock lock(delegatesMutex_);
        delegates_.erase(delegate);
        if (!delegates_.empty())
            return;
    }
    thread_.stop();
    std::shared_ptr<OAuth2> previous;
    {
        std::lock_guard lock(mutex_);
        previous = replaceAttempt();
    }
    previous->shutdown();
}

void LoginService::onEvent(CallbackEvent event, std::optional<std::string> token)
{
    // Shared, so several threads can deliver at once. Each delegate gets its own copy of the
    // token.
    std::shared_lock lock(delegatesMutex_);
    for (LoginDelegate* delegate : delegates_)
        delegate->oauthServiceCallback(CallbackResult{token, event});
}

void LoginService::start()
{
    thread_.post([this] { runStart(); });
}

void LoginService::runStart()
{
    // Armed even if an attempt is already listening: a second Start in minute nine gives it ten
    // more minutes.
    thread_.restartTimer(waitingLimit, [this] { timerCallback(); });
    std::shared_ptr<OAuth2> previous;
    bool begins = false;
    bool launched = false;
    {
        std::lock_guard lock(mutex_);
        // An attempt that has had its callback (or has no secrets) is done
        // with: this sign-in gets a fresh state, verifier and port.
        if (current_->used() || !current_->usable())
            previous = replaceAttempt();
        // While an attempt listens, another Start changes only the timer: begins stays false, and
        // neither an event nor a new page follows.
        if (!current_->listening()) {
            begins = true;
            if (current_->serverInfo().clientId.empty())
                networkLogger.warn("no sign-in client id in this build: the account site will refuse the sign-in");
            launched = current_->launchRedirectCallbackServer();
        }
    }
    if (previous)
        previous->shutdown();
    if (!begins)
        return;
    onEvent(CallbackEvent::oneInstanceStartTheProcess);
    if (!launched) {
        onEvent(CallbackEvent::redirectURIServerError);
        return;
    }
    std::lock_guard lock(mutex_);
    // Unless a Reset replaced the attempt meanwhile.
    if (current_->listening())
        current_->openBrowserForLogin();
}

void LoginService::openBrowserAgain()
{
    std::lock_guard lock(mutex_);
    // An attempt that has had its callback may still listen until its delayed stop; its page is
    // not opened again.
    if (current_->listening() && !current_->used())
        current_->openBrowserForLogin();
}

bool LoginService::isLoginProcessRunning()
{
    std::lock_guard lock(mutex_);
    return current_->listening();
}

void LoginService::reset()
{
    thread_.stopTimer();
    std::shared_ptr<OAuth2> previous;
    {
        std::lock_guard lock(mutex_);
        previous = replaceAttempt();
    }
    previous->shutdown();
}

void LoginService::timerCallback()
{
    {
        // Released before reset(), which locks the same non-recursive mutex.
        std::lock_guard lock(mutex_);
        if (!current_->listening())
            return;
    }
    reset();
    onEvent(CallbackEvent::serverClosedForWaitingTooLong);
}

void LoginService::stopTimer()
{
    thread_.stopTimer();
}

void LoginService::stopServerLater(std::shared_ptr<OAuth2> attempt)
{
    // The task shares ownership, so the attempt lives until then even if it is replaced meanwhile.
    // In that case shutdown runs twice on it and must allow that.
    thread_.post([attempt = std::move(attempt)] { attempt->shutdown(); }, stopDelayAfterSuccess);
}

std::shared_ptr<const LoginService::OAuth2> LoginService::currentAttempt()
{
    std::lock_guard lock(mutex_);
    return current_;
}

std::shared_ptr<LoginService::OAuth2> LoginService::replaceAttempt()
{
    // The caller must hold mutex_. The new attempt is created before the old one is taken out, so
    // current_ is unchanged if creation throws.
    return std::exchange(current_, OAuth2::create(*this));
}

} // namespace qv::oauth
