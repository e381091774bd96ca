#pragma once

// Where the sign-in talks to and how it identifies the program, per
// environment of the online services.

#include "core/ProductConstant.h"

#include <string>

namespace qv::oauth {

struct OAuthServerInfo {
    std::string clientId;     // a deployment setting; empty when the build has none
    std::string clientSecret; // a deployment setting; not a secret in a native program
    std::string memberAuthUrl; // the account site, without a trailing slash
    std::string userCenterUrl; // the account API, without a trailing slash
    std::string storeCode;    // "quorvane" in production, "app-temp" otherwise
};

// Production credentials and store code for production, staging ones for
// every other mode; the base URLs as the environment manager gives them.
OAuthServerInfo getOAuthServerInfo(EnvironmentManager::Mode mode);
// The same for the environment manager's current mode (takes its lock).
OAuthServerInfo currentOAuthServerInfo();

} // namespace qv::oauth
