/*
 * Answers the page's native-command requests. startLoading() checks the URL and the sender before
 * it reads any query item, then looks up the browser by its id and runs the command on it. The
 * reply text becomes the body; a failed command or an unmatched browser leaves the body empty
 * under the ordinary head.
 */
#include "NativeCommandURLProtocol.h"

#include "QvWebBrowserComponent.h"
#include "UrlParts.h"
#include "WebViewState.h"
#include "base/Log.h"

namespace qv::NativeCommandURLProtocol {
static const log::Logger nativecmdLogger{"nativecmd"};

bool canInitWithRequest(std::string_view url)
{
    const auto parts = url::split(url);
    return parts && parts->scheme == scheme && parts->path == "/native";
}

QueryItems readQueryItems(std::string_view url)
{
    QueryItems items;
    const auto parts = url::split(url);
    if (! parts || ! parts->hasQuery)
        return items;
    const auto list = url::queryItems(parts->query);
    if (! list)
        return items;
    // Plain assignment lets a later item replace an earlier one: cmd=a&cmd=b gives b.
    for (const auto& [name, value] : *list)
    {
        if (name == "cmd")
            items.cmd = value;
        else if (name == "p")
            items.p = value;
        else if (name == "browserId")
            items.browserId = value;
    }
    return items;
}

bool isTrustedSender(const SchemeRequest& request, const std::string& trustedOrigin)
{
    // An empty trusted origin means that no page is trusted, so it must not get as far as the
    // comparisons.
    if (trustedOrigin.empty() || ! request.fromOwnView)
        return false;
    if (url::originOf(request.mainDocumentUrl) != trustedOrigin)
        return false;
    // A frame of another origin inside the page announces itself; the page's
    // own same-origin loads may carry no Origin at all.
    return request.origin.empty() || request.origin == trustedOrigin;
}

SchemeResponse startLoading(const SchemeRequest& request, QvWebBrowserComponent& sender,
                            const std::string& trustedOrigin)
{
    SchemeResponse response;
    if (! canInitWithRequest(request.url) || ! isTrustedSender(request, trustedOrigin))
    {
        nativecmdLogger.warn("native request refused: origin '{}', document '{}'", request.origin,
                       request.mainDocumentUrl);
        response.status = 403;
        response.headers = {{"Content-Type", "application/json"}};
        return response;
    }
    // Set before the lookup and the command, so every return from here on carries the same head.
    response.headers = {{"Content-Type", "application/json"}, {"Access-Control-Allow-Origin", trustedOrigin}};

    const QueryItems items = readQueryItems(request.url);
    const auto link = findBrowser(juce::Uuid(juce::String(items.browserId)));
    // The id is text chosen by the page. Comparing the browser with the sender keeps a page from
    // running commands on another browser by naming its id.
    if (link == nullptr || ! link->refersTo(&sender))
        return response;

    link->use([&](QvWebBrowserComponent& browser) {
        try
        {
            response.body = browser.executeNativeCommand(juce::String::fromUTF8(items.cmd.c_str()),
                                                         juce::String::fromUTF8(items.p.c_str()));
        }
        catch (const std::exception& e)
        {
            // The head already said 200; the page gets an empty reply and the
            // failure is logged rather than taking the host down.
            nativecmdLogger.error("command {} failed: {}", items.cmd, e.what());
            // Clears the body so that both failure paths give the page the same empty reply.
            response.body.clear();
        }
        catch (...)
        {
            nativecmdLogger.error("command {} failed", items.cmd);
            response.body.clear();
        }
    });
    return response;
}

} // namespace qv::NativeCommandURLProtocol
