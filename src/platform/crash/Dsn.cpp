/*
 * Splits a DSN's text into checked parts and builds the request's origin, path and auth header
 * from them. parseDsn cuts from the left: scheme, key, host with port, then the path, whose last
 * segment is the project. The first part that fails ends the parse with nullopt, so a caller gets
 * a complete Dsn or none. The three builders check nothing themselves and rely on that. The one
 * piece of shared state is an atomic flag, consulted for plain http.
 */
#include "platform/crash/Dsn.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace crashkit {

namespace {

std::atomic<bool> loopbackHttpAllowed{false};

// False for empty text, which is how parseDsn turns away "host:" with no port and a path with no
// project. The cast matters: the cctype predicates are undefined for negative char values.
bool allOf(std::string_view text, int (*predicate)(int))
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [&](char c) {
        return predicate(static_cast<unsigned char>(c)) != 0;
    });
}

bool validHostName(std::string_view host)
{
    return !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-';
    });
}

bool isLoopback(std::string_view host)
{
    return host == "localhost" || host == "127.0.0.1";
}

} // namespace

std::string Dsn::origin() const
{
    return scheme + "://" + host + ":" + std::to_string(port);
}

std::string Dsn::envelopePath() const
{
    return pathPrefix + "/api/" + projectId + "/envelope/";
}

std::string Dsn::authHeader() const
{
    return "Sentry sentry_version=7, sentry_client=lumora-crashkit/1.0, sentry_key=" + publicKey;
}

std::optional<Dsn> parseDsn(std::string_view text)
{
    Dsn dsn;
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos)
        return std::nullopt;
    dsn.scheme = std::string(text.substr(0, schemeEnd));
    std::string_view rest = text.substr(schemeEnd + 3);
    if (rest.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;

    const auto at = rest.find('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view key = rest.substr(0, at);
    // An old-style secret after the key is accepted and never used.
    if (const auto colon = key.find(':'); colon != std::string_view::npos)
        key = key.substr(0, colon);
    if (key.size() != 32 || !allOf(key, [](int c) { return std::isxdigit(c); }))
        return std::nullopt;
    dsn.publicKey = std::string(key);
    rest = rest.substr(at + 1);

    const auto slash = rest.find('/');
    if (slash == std::string_view::npos)
        return std::nullopt;
    std::string_view hostPort = rest.substr(0, slash);
    std::string_view path = rest.substr(slash);
    if (const auto colon = hostPort.find(':'); colon != std::string_view::npos) {
        const std::string_view portText = hostPort.substr(colon + 1);
        // Five digits at most, so stoi cannot overflow; 99999 still gets through here and falls to
        // the range check.
        if (portText.size() > 5 || !allOf(portText, [](int c) { return std::isdigit(c); }))
            return std::nullopt;
        dsn.port = std::stoi(std::string(portText));
        if (dsn.port < 1 || dsn.port > 65535)
            return std::nullopt;
        hostPort = hostPort.substr(0, colon);
    } else {
        dsn.port = dsn.scheme == "http" ? 80 : 443;
    }
    if (!validHostName(hostPort))
        return std::nullopt;
    dsn.host = std::string(hostPort);

    // Stands after the host is parsed because the http exception depends on it. The comparison is
    // case-sensitive: "HTTPS" is refused.
    if (dsn.scheme != "https" && !(dsn.scheme == "http" && loopbackHttpAllowed.load() && isLoopback(dsn.host)))
        return std::nullopt;

    // "/sub/42/" becomes "/sub/42", then project "42" and prefix "/sub". A bare "/" becomes empty:
    // rfind gives npos, npos + 1 wraps to 0, and the empty project is refused before the prefix is
    // cut.
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const auto last = path.rfind('/');
    const std::string_view project = path.substr(last + 1);
    if (!allOf(project, [](int c) { return std::isdigit(c); }))
        return std::nullopt;
    dsn.projectId = std::string(project);
    dsn.pathPrefix = std::string(path.substr(0, last));
    return dsn;
}

void allowLoopbackHttpForTests(bool allowed)
{
    loopbackHttpAllowed.store(allowed);
}

} // namespace crashkit
