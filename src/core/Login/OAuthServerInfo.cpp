/*
 * Picks the sign-in's credentials, URLs and store code for one environment, either a given mode or
 * the environment manager's current one.
 */
#include "core/Login/OAuthServerInfo.h"

#include "core/BuildSettings.h"

namespace qv::oauth {

OAuthServerInfo getOAuthServerInfo(EnvironmentManager::Mode mode)
{
    // One test decides id, secret and store code together, so production and staging values cannot
    // mix.
    const bool production = mode == EnvironmentManager::Mode::production;
    OAuthServerInfo info;
    info.clientId = production ? build::oauthClientId : build::oauthClientIdStage;
    info.clientSecret = production ? build::oauthClientSecret : build::oauthClientSecretStage;
    info.memberAuthUrl = EnvironmentManager::getMemberAuthUrl(mode);
    info.userCenterUrl = EnvironmentManager::getUserCenterUrl(mode);
    info.storeCode = production ? "quorvane" : "app-temp";
    return info;
}

OAuthServerInfo currentOAuthServerInfo()
{
    return getOAuthServerInfo(EnvironmentManager::instance().lock()->mode());
}

} // namespace qv::oauth
