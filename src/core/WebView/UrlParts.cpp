/*
 * Splits URLs by plain text search and builds the other readings on that: originOf works on the
 * parts from split, and queryItems decodes names and values with percentDecode. Parts stay
 * percent-encoded until a caller decodes them, so an escaped '/', '&' or '=' is never taken for a
 * separator. Malformed input gives nothing, an empty text or false rather than a partial result.
 * No state is shared, so calls may come from several threads.
 */
#include "UrlParts.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace qv::url {
namespace {

std::string lower(std::string_view text)
{
    // The character passes through unsigned char because std::tolower is undefined for negative
    // values, which bytes above 127 have where char is signed.
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Returns 0 to 15 for a hex digit in either case, and -1 for anything else, which percentDecode
// takes as a malformed escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::optional<Parts> split(std::string_view url)
{
    // A scheme needs at least one character and starts with a letter, so ":a" and "1a:b" are
    // refused.
    const auto colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || ! std::isalpha(static_cast<unsigned char>(url[0])))
        return std::nullopt;
    for (const char c : url.substr(0, colon))
        if (! std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return std::nullopt;

    Parts parts;
    parts.scheme = lower(url.substr(0, colon));
    std::string_view rest = url.substr(colon + 1);

    // The fragment is cut off first because it may itself hold a '?': "x:a#b?c" has the fragment
    // "b?c" and no query.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos)
    {
        parts.fragment = std::string(rest.substr(hash + 1));
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos)
    {
        parts.query = std::string(rest.substr(question + 1));
        // Tells "a?" from "a", since the query is empty in both.
        parts.hasQuery = true;
        rest = rest.substr(0, question);
    }
    if (rest.substr(0, 2) == "//")
    {
        rest = rest.substr(2);
        // Without a slash the position is npos, so the authority takes all the rest and the path
        // becomes empty.
        const auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        // Credentials never name the origin.
        if (const auto at = authority.rfind('@'); at != std::string_view::npos)
            authority = authority.substr(at + 1);
        parts.host = lower(authority);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    }
    parts.path = std::string(rest);
    return parts;
}

std::optional<std::string> percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '%')
        {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be there: "%4" has size 2, and 0 + 2 >= 2 refuses it, while "%41"
        // passes and gives 4 * 16 + 1 = 65, the letter A.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        const char byte = static_cast<char>(high * 16 + low);
        // A NUL would cut the text short wherever it is later read as a C string.
        if (byte == '\0')
            return std::nullopt;
        out.push_back(byte);
        // Skips the two digits; the loop's own increment skips the percent sign.
        i += 2;
    }
    return out;
}

namespace {

// Works byte by byte, so a UTF-8 character becomes several escapes: the bytes C3 A9 turn into
// "%C3%A9", the high four bits giving the first digit and the low four the second.
std::string percentEncode(std::string_view text, bool keepSlash)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text)
    {
        const auto u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~' || (keepSlash && c == '/'))
            out.push_back(c);
        else
        {
            out.push_back('%');
            out.push_back(digits[u >> 4]);
            out.push_back(digits[u & 15]);
        }
    }
    return out;
}

} // namespace

std::string percentEncodePath(std::string_view path)
{
    return percentEncode(path, true);
}

std::string percentEncodeComponent(std::string_view text)
{
    return percentEncode(text, false);
}

std::optional<std::vector<std::pair<std::string, std::string>>> queryItems(std::string_view query)
{
    std::vector<std::pair<std::string, std::string>> items;
    if (query.empty())
        return items;
    std::size_t start = 0;
    // The comparison includes the size so that a trailing '&' still yields a last, empty item:
    // "a&" gives "a" and "" as names. For "a=1&b" the starts are 0 and 4, then 6 ends the loop.
    while (start <= query.size())
    {
        const auto end = std::min(query.find('&', start), query.size());
        const std::string_view item = query.substr(start, end - start);
        const auto equals = item.find('=');
        // Splitting comes before decoding, so "a%3Db=1" has the name "a=b". Only the first '='
        // divides; later ones belong to the value.
        auto name = percentDecode(item.substr(0, equals));
        auto value = percentDecode(equals == std::string_view::npos ? std::string_view{} : item.substr(equals + 1));
        if (! name || ! value)
            return std::nullopt;
        items.emplace_back(std::move(*name), std::move(*value));
        start = end + 1;
    }
    return items;
}

std::string originOf(std::string_view url)
{
    const auto parts = split(url);
    if (! parts || parts->host.empty() || parts->scheme == "file" || parts->scheme == "about"
        || parts->scheme == "data" || parts->scheme == "blob" || parts->scheme == "javascript")
        return {};
    return parts->scheme + "://" + parts->host;
}

bool isLoopbackHost(std::string_view hostWithPort)
{
    std::string_view host = hostWithPort;
    // In brackets the colons belong to the address, so the port is looked for only after ']'. In
    // "[::1]:80" the bracket closes at 4 and the three characters from 1 are "::1".
    if (host.substr(0, 1) == "[")
    {
        const auto close = host.find(']');
        if (close == std::string_view::npos)
            return false;
        const std::string_view rest = host.substr(close + 1);
        if (! rest.empty() && rest[0] != ':')
            return false;
        return host.substr(1, close - 1) == "::1";
    }
    if (const auto colon = host.find(':'); colon != std::string_view::npos)
    {
        const std::string_view port = host.substr(colon + 1);
        // A colon with nothing after it is refused, as is a bare "::1", whose text after the first
        // colon is not all digits.
        if (port.empty() || ! std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        host = host.substr(0, colon);
    }
    if (host == "localhost")
        return true;
    // 127.a.b.c, four decimal parts each below 256.
    int parts = 0;
    std::size_t pos = 0;
    while (pos <= host.size())
    {
        const auto dot = std::min(host.find('.', pos), host.size());
        const std::string_view number = host.substr(pos, dot - pos);
        int value = -1;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // from_chars stops at the first character it can't use, so the end is compared to refuse
        // "1x"; a number too large for int comes back as an error.
        if (number.empty() || error != std::errc{} || end != number.data() + number.size() || value > 255)
            return false;
        if (parts == 0 && value != 127)
            return false;
        ++parts;
        pos = dot + 1;
    }
    // Short forms such as "127.1" have only two parts and are refused.
    return parts == 4;
}

} // namespace qv::url
