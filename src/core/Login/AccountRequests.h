#pragma once

// What the sign-in sends to the account service and reads back: the
// sign-in page's address, the callback's query, the form posts to the
// account API and the fields of their replies, and what of a reply may
// reach the log.

#include "core/Login/OAuthServerInfo.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::oauth {

// The account site's sign-in page for one attempt, every query value
// percent-encoded.
std::string authorizationUrl(const OAuthServerInfo& info, std::string_view state, std::string_view redirectUri,
                             std::string_view codeChallenge);

// Only https base URLs carry the sign-in (and, for tests, plain http to a
// loopback host once allowed).
bool accountUrlAllowed(std::string_view baseUrl);
void allowLoopbackHttpForTests(bool allowed);

// The first "code" and the first "state" of a request target's query;
// nothing for a missing one (or a query with a malformed escape).
struct CallbackQuery {
    std::optional<std::string> code;
    std::optional<std::string> state;
};
CallbackQuery readCallbackQuery(std::string_view target);

using NameValues = std::vector<std::pair<std::string, std::string>>;

struct FormReply {
    bool answered = false; // false: no reply (refused URL, connection, TLS or time-out)
    std::string error;     // the HTTP library's name of the transport error ("Success" with a reply)
    int status = 0;
    std::string body;
};

// POSTs the fields as a form (key order, values percent-encoded) to the
// path below the base URL, over IPv4 with the server's certificate checked
// against the system's store; 10 s to connect, 10 s to read, 5 s to write.
FormReply postForm(std::string_view baseUrl, std::string_view path, const NameValues& headers,
                   const NameValues& fields);

// data.<name> of a JSON reply when it is a string; nothing otherwise.
std::optional<std::string> dataMember(std::string_view body, const char* name);

// At most 256 bytes of a reply body for the log: members (or form fields)
// named like token, code or secret blanked, control characters as blanks.
std::string bodyForLog(std::string_view body);

} // namespace qv::oauth
