#pragma once
// The native-command road: the page loads "/native" on the private scheme
// with the query items cmd, p and browserId; the browser registered under the
// id runs the command and its reply text is the response body.
#include "WebViewBackend.h"

#include <string>
#include <string_view>

namespace qv {

class QvWebBrowserComponent;

namespace NativeCommandURLProtocol {

// The private scheme; the protocol answers on it only.
inline constexpr std::string_view scheme = "qvnative";

// Yes for a URL of the private scheme whose path is exactly "/native".
bool canInitWithRequest(std::string_view url);

struct QueryItems
{
    std::string cmd;
    std::string p;
    std::string browserId;
};

// cmd, p and browserId: decoded, '+' kept, the last of repeated items, empty
// when absent. A URL that cannot be read gives three empty texts.
QueryItems readQueryItems(std::string_view url);

// Whether the request comes from the sender's own view while it shows its
// trusted page, and not from a document of another origin inside it.
bool isTrustedSender(const SchemeRequest& request, const std::string& trustedOrigin);

// Answers one request that arrived through sender: 200 with
// "Content-Type: application/json" and the page's origin as the one origin
// allowed to read it, and the reply of the browser registered under the
// request's id as body (empty when no browser is registered under it, or when
// the registered browser is not the one the request came through). An
// untrusted sender gets 403 and nothing runs.
SchemeResponse startLoading(const SchemeRequest& request, QvWebBrowserComponent& sender,
                            const std::string& trustedOrigin);

} // namespace NativeCommandURLProtocol
} // namespace qv
