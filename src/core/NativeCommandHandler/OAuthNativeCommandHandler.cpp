/*
 * Forwards each sign-in command of the page straight to one login service, chosen once at
 * construction.
 */
#include "core/NativeCommandHandler/OAuthNativeCommandHandler.h"

#include "core/Login/LoginService.h"
#include "core/Singleton.h"

OAuthNativeCommandHandler::OAuthNativeCommandHandler(qv::oauth::LoginService* service)
{
    qv::oauth::LoginService& login = service != nullptr ? *service : Singleton<qv::oauth::LoginService>::GetInstance();
    // The lambdas keep a reference to the service, so one passed in must outlive this handler.
    commands = {
        {"Start", [&login](NativeContext&) { login.start(); }},
        {"OpenBrowserAgain", [&login](NativeContext&) { login.openBrowserAgain(); }},
        {"IsLoginProcessRunning", [&login](NativeContext& ctx) { ctx.result = login.isLoginProcessRunning(); }},
        {"Reset", [&login](NativeContext&) { login.reset(); }},
    };
}
