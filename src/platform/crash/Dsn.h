#pragma once

// The address of a crash-report project: "https://<public key>@<host>[:port]
// [/<path>]/<project id>". Events go to the project's envelope endpoint on
// that host, signed with the public key in the auth header.

#include <optional>
#include <string>
#include <string_view>

namespace crashkit {

struct Dsn {
    std::string scheme;    // "https" ("http" only for loopback tests)
    std::string publicKey; // 32 hexadecimal digits
    std::string host;
    int port = 443;
    std::string pathPrefix; // "" or "/sub/path", no trailing slash
    std::string projectId;  // decimal digits

    // "<scheme>://<host>:<port>"
    std::string origin() const;
    // "<path prefix>/api/<project id>/envelope/"
    std::string envelopePath() const;
    // The X-Sentry-Auth header's value.
    std::string authHeader() const;
};

// Nothing when the text is not a DSN: another scheme, a key that is not 32
// hexadecimal digits, no host, no numeric project id, a query or fragment.
std::optional<Dsn> parseDsn(std::string_view text);

// Tests run a fake service over plain http on loopback; nothing else may.
void allowLoopbackHttpForTests(bool allowed);

} // namespace crashkit
