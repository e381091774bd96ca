#pragma once

// The family "OAuth": the page drives the account sign-in of the
// process-wide sign-in service; the outcome reaches every open page as the
// events "authLoginEvent" and "authLoginResult" (QvAudioEditor turns the
// service's events into them). Arguments are not read.
//
//   "Start"                  null     starts the sign-in on the service's thread and returns
//   "OpenBrowserAgain"       null     opens the sign-in page again while the sign-in waits
//   "IsLoginProcessRunning"  boolean  whether the redirect server listens
//   "Reset"                  null     ends the sign-in attempt; no event
#include "core/NativeCommandHandler/NativeCommandHandler.h"

namespace qv::oauth {
class LoginService;
}

class OAuthNativeCommandHandler : public NativeCommandHandler {
public:
    // The process's service unless a test names another.
    explicit OAuthNativeCommandHandler(qv::oauth::LoginService* service = nullptr);
};
