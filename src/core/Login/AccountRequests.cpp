/*
 * Builds the sign-in address, takes code and state out of the callback request, posts forms to the
 * account API and reads or logs the replies. postForm asks accountUrlAllowed about the base URL
 * before it opens a connection. A reply's body can then go to dataMember for one field or to
 * bodyForLog for a shortened text with secrets blanked; both try it as JSON through parseJson. The
 * only shared state is the switch that admits plain http to a loopback host.
 */
#include "core/Login/AccountRequests.h"

#include "UrlParts.h"

#include <httplib.h>
#include <json/json.h>

#include <fmt/format.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <memory>

namespace qv::oauth {

namespace {

// Atomic because one thread may set it while another is checking a URL.
std::atomic<bool> loopbackHttpAllowed{false};

constexpr std::size_t longestLoggedBody = 256;

bool namedLikeASecret(std::string_view name)
{
    std::string lower(name);
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // above 0x7F can be as plain char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Any part of the name counts, so "Access_Token" and "code_verifier" match, and so does
    // "zipcode": blanking too much is accepted.
    return lower.find("token") != std::string::npos || lower.find("code") != std::string::npos
           || lower.find("secret") != std::string::npos;
}

void blankSecretMembers(Json::Value& value)
{
    if (value.isArray()) {
        for (auto& item : value)
            blankSecretMembers(item);
        return;
    }
    if (!value.isObject())
        return;
    for (const auto& name : value.getMemberNames()) {
        // A matching member is replaced whole, whatever its type: {"token":{"a":1}} becomes
        // {"token":""}. Other members are searched at every depth.
        if (namedLikeASecret(name))
            value[name] = "";
        else
            blankSecretMembers(value[name]);
    }
}

// "a=1&access_token=x" -> "a=1&access_token=".
std::string blankSecretFields(std::string_view text)
{
    std::string out;
    std::size_t start = 0;
    // The <= lets an empty last field through, and start = end + 1 then ends the loop. For "a=1&"
    // the fields are "a=1" and, at start 4, an empty one; start becomes 5 and the "&" is kept.
    while (start <= text.size()) {
        const auto end = std::min(text.find('&', start), text.size());
        const std::string_view field = text.substr(start, end - start);
        const auto equals = field.find('=');
        if (equals != std::string_view::npos && namedLikeASecret(field.substr(0, equals)))
            out += field.substr(0, equals + 1);
        else
            out += field;
        if (end < text.size())
            out += '&';
        start = end + 1;
    }
    return out;
}

std::optional<Json::Value> parseJson(std::string_view body)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    if (!reader->parse(body.data(), body.data() + body.size(), &value, nullptr))
        return std::nullopt;
    return value;
}

} // namespace

std::string authorizationUrl(const OAuthServerInfo& info, std::string_view state, std::string_view redirectUri,
                             std::string_view codeChallenge)
{
    // The base address goes in as it stands; the other values are encoded so that an "&" or "=" in
    // them cannot begin another parameter. S256 means that codeChallenge must be the base64url
    // SHA-256 hash of the verifier.
    return fmt::format("{}/signin?source=lumora&response_type=code&client_id={}&scope=profile&state={}"
                       "&store_code={}&redirect_uri={}&code_challenge={}&code_challenge_method=S256",
                       info.memberAuthUrl, url::percentEncodeComponent(info.clientId),
                       url::percentEncodeComponent(state), url::percentEncodeComponent(info.storeCode),
                       url::percentEncodeComponent(redirectUri), url::percentEncodeComponent(codeChallenge));
}

bool accountUrlAllowed(std::string_view baseUrl)
{
    const auto parts = url::split(baseUrl);
    if (!parts || parts->host.empty() || baseUrl.substr(parts->scheme.size(), 3) != "://" || parts->hasQuery
        || !parts->fragment.empty())
        return false;
    return parts->scheme == "https"
           || (parts->scheme == "http" && loopbackHttpAllowed.load() && url::isLoopbackHost(parts->host));
}

void allowLoopbackHttpForTests(bool allowed)
{
    loopbackHttpAllowed.store(allowed);
}

CallbackQuery readCallbackQuery(std::string_view target)
{
    CallbackQuery query;
    const auto question = target.find('?');
    if (question == std::string_view::npos)
        return query;
    std::string_view text = target.substr(question + 1);
    // Without a "#", find gives npos and the whole text stays. "/cb?code=x&state=y#z" leaves
    // "code=x&state=y".
    text = text.substr(0, text.find('#'));
    const auto items = url::queryItems(text);
    if (!items)
        return query;
    for (const auto& [name, value] : *items) {
        // Tests for presence, not content: an empty first value also keeps later ones out.
        if (name == "code" && !query.code)
            query.code = value;
        else if (name == "state" && !query.state)
            query.state = value;
    }
    return query;
}

FormReply postForm(std::string_view baseUrl, std::string_view path, const NameValues& headers,
                   const NameValues& fields)
{
    FormReply reply;
    if (!accountUrlAllowed(baseUrl)) {
        reply.error = "refused: the account API is not an https address";
        return reply;
    }
    const auto parts = url::split(baseUrl);
    httplib::Client client(parts->scheme + "://" + parts->host);
    client.set_address_family(AF_INET);
    client.enable_server_certificate_verification(true);
    client.set_connection_timeout(std::chrono::seconds(10));
    client.set_read_timeout(std::chrono::seconds(10));
    client.set_write_timeout(std::chrono::seconds(5));
    const httplib::Headers requestHeaders(headers.begin(), headers.end());
    const httplib::Params form(fields.begin(), fields.end());
    // The paths are joined as they are: "/api" and "/token" give "/api/token", and no slash is
    // added between them.
    const auto result = client.Post(parts->path + std::string(path), requestHeaders, form);
    reply.error = httplib::to_string(result.error());
    if (!result)
        return reply;
    // Says only that a reply came. A 500 sets it too, so callers must look at status as well.
    reply.answered = true;
    reply.status = result->status;
    reply.body = result->body;
    return reply;
}

std::optional<std::string> dataMember(std::string_view body, const char* name)
{
    const auto value = parseJson(body);
    if (!value || !value->isObject())
        return std::nullopt;
    // The const reference picks the lookup that gives null for a missing member instead of
    // inserting it. The isObject test comes first because looking up a name in a string or number
    // is an error in jsoncpp.
    const Json::Value& data = (*value)["data"];
    if (!data.isObject() || !data[name].isString())
        return std::nullopt;
    return data[name].asString();
}

std::string bodyForLog(std::string_view body)
{
    std::string text;
    // Secrets are blanked before the text is shortened, since JSON cut in the middle would no
    // longer parse and its members could not be found. Bare strings and numbers take the
    // form-field branch.
    if (auto value = parseJson(body); value && (value->isObject() || value->isArray())) {
        blankSecretMembers(*value);
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        text = Json::writeString(writer, *value);
    } else {
        text = blankSecretFields(body);
    }
    if (text.size() > longestLoggedBody) {
        // text[cut] is the first byte to be dropped. If a two-byte character lies at 255 and 256,
        // text[256] is a continuation byte, so cut moves to 255 and the character goes as a whole.
        std::size_t cut = longestLoggedBody;
        // Not inside a UTF-8 sequence.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
    }
    // Line breaks become blanks too, so a body stays on one log line. Without the cast, UTF-8
    // bytes could be negative and count as below 0x20.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = ' ';
    return text;
}

} // namespace qv::oauth
