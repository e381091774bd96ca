#pragma once
// The small amount of URL reading the web view needs, done the same way on
// every platform: split a URL into its parts, decode percent escapes, read
// query items, and name a URL's origin.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::url {

struct Parts
{
    std::string scheme; // lower-cased
    std::string host;   // with its port, lower-cased; empty without authority
    std::string path;   // as written, escapes kept
    std::string query;  // after '?', without it
    std::string fragment;
    bool hasQuery = false;
};

// Nothing when the text has no scheme.
std::optional<Parts> split(std::string_view url);

// Percent escapes decoded as bytes (UTF-8 text stays UTF-8); a plus sign stays
// a plus sign. Nothing for a malformed escape, or for an escaped NUL.
std::optional<std::string> percentDecode(std::string_view text);

// Percent-encodes everything but unreserved characters and '/'.
std::string percentEncodePath(std::string_view path);
// Percent-encodes everything but unreserved characters: a query value.
std::string percentEncodeComponent(std::string_view text);

// Query items in order, names and values decoded; an item without '=' has
// the empty value. Nothing when an escape is malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> queryItems(std::string_view query);

// "scheme://host[:port]" for URLs with an authority; empty for URLs whose
// origin is opaque (file, about, data, or a malformed text).
std::string originOf(std::string_view url);

// localhost, 127.0.0.0/8 or [::1], with or without a port.
bool isLoopbackHost(std::string_view hostWithPort);

} // namespace qv::url
