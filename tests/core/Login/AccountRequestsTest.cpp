// The sign-in's values and texts: secrets and their formats, the sign-in
// page's address, account URLs, the callback's query, reply fields and what
// of a reply reaches the log.
#include "core/Login/AccountRequests.h"
#include "core/Login/PKCECredential.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace {

using namespace qv::oauth;

// Hands out the given bytes, then fails.
RandomBytes scripted(std::vector<unsigned char> bytes)
{
    // Copies of the lambda share one queue through the pointer, so a copied source goes on where
    // the other stopped instead of starting over.
    auto queue = std::make_shared<std::deque<unsigned char>>(bytes.begin(), bytes.end());
    return [queue](std::span<unsigned char> out) {
        // A request larger than what is left fails as a whole and uses up nothing.
        if (queue->size() < out.size())
            return false;
        for (auto& b : out) {
            b = queue->front();
            queue->pop_front();
        }
        return true;
    };
}

// Also true for an empty text, which is why the callers check the length separately.
bool allOf(const std::string& text, const std::string& alphabet)
{
    return std::all_of(text.begin(), text.end(), [&](char c) { return alphabet.find(c) != std::string::npos; });
}

const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

TEST(LoginSecrets, HaveTheirFormatsFromTheRandomSource)
{
    // The values are random, so one draw proves little about alphabet and range; fifty make a
    // stray character or port likely to show.
    for (int i = 0; i < 50; ++i) {
        const auto state = makeState(opensslRandomBytes);
        const auto pkce = makePKCECredential(opensslRandomBytes);
        const auto port = makeRedirectPort(opensslRandomBytes);
        ASSERT_TRUE(state && pkce && port);
        EXPECT_EQ(state->size(), 43u);
        EXPECT_TRUE(allOf(*state, letters)) << *state;
        // 43 is the length of 32 bytes in base64 without padding: 256 bits at 6 bits a character
        // need 42.67, rounded up. The SHA-256 challenge is also 32 bytes long, hence the same
        // length.
        EXPECT_EQ(pkce->codeVerifier.size(), 43u);
        EXPECT_EQ(pkce->codeChallenge.size(), 43u);
        EXPECT_TRUE(allOf(pkce->codeVerifier, letters + "-_")) << pkce->codeVerifier;
        EXPECT_TRUE(allOf(pkce->codeChallenge, letters + "-_")) << pkce->codeChallenge;
        EXPECT_EQ(pkce->codeChallenge, codeChallengeFor(pkce->codeVerifier));
        EXPECT_GE(*port, 2000);
        EXPECT_LE(*port, 65535);
    }
}

TEST(LoginSecrets, ChallengeIsTheBase64UrlSha256OfTheVerifier)
{
    // Bytes 0 to 31 make the verifier predictable, so that both texts can be compared with fixed
    // ones.
    std::vector<unsigned char> bytes(32);
    for (int i = 0; i < 32; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    const auto pkce = makePKCECredential(scripted(bytes));
    ASSERT_TRUE(pkce);
    EXPECT_EQ(pkce->codeVerifier, "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");
    // The "-" and "_" show the URL alphabet, where ordinary base64 would have "+" and "/".
    EXPECT_EQ(pkce->codeChallenge, "6oZqdX5MOLq_qBJ8vppAnT4fk6AP8UiP9zX8-Rev_9A");
    const std::string pair = "ab:cd";
    // The plain form keeps its padding: 5 bytes fill 7 characters and one "=" completes the group
    // of four.
    EXPECT_EQ(base64({reinterpret_cast<const unsigned char*>(pair.data()), pair.size()}), "YWI6Y2Q=");
}

TEST(LoginSecrets, DrawsAreUnbiasedAndAFailingSourceGivesNothing)
{
    // 32-bit draws over 63536 ports: values from 4294906528 (0xFFFF12A0) up
    // would favour the low ports and are drawn again.
    struct Row {
        std::vector<unsigned char> bytes;
        std::optional<int> port;
    };
    // The four bytes are read with the highest first, and the port is 2000 plus the remainder of
    // dividing by 63536. 0x0000F82F is 63535 and gives 65535. 0xFFFF129F is the last value
    // accepted and leaves 63535 too. 0xFFFF12A0 is thrown away, and the next four bytes, worth 1,
    // give 2001.
    const std::vector<Row> rows{
        {{0, 0, 0, 0}, 2000},
        {{0, 0, 0xF8, 0x2F}, 65535},
        {{0xFF, 0xFF, 0x12, 0x9F}, 65535},
        {{0xFF, 0xFF, 0x12, 0xA0, 0, 0, 0, 1}, 2001},
        {{0xFF, 0xFF, 0xFF, 0xFF}, std::nullopt}, // drawn again from a source that has run dry
    };
    // Each row gets a source of its own, so bytes left over from one cannot reach the next.
    for (const auto& row : rows)
        EXPECT_EQ(makeRedirectPort(scripted(row.bytes)), row.port);
    // When the source fails, the result is empty rather than a shorter or partly filled secret.
    EXPECT_FALSE(makeState(scripted({})));
    EXPECT_FALSE(makePKCECredential(scripted({})));
}

TEST(LoginRequests, AuthorizationUrlEncodesEveryValue)
{
    // The store code holds a space and an ampersand, which would break the query if copied as they
    // are; they have to appear as %20 and %26. The second value, the client secret, must not
    // appear in the address at all.
    OAuthServerInfo info{"ab12CD34", "unused", "https://member.lumora.invalid", "https://api.lumora.invalid",
                         "app temp&x"};
    EXPECT_EQ(authorizationUrl(info, "St4te", "http://127.0.0.1:4321/callback", "ch-al_lenge"),
              "https://member.lumora.invalid/signin?source=lumora&response_type=code&client_id=ab12CD34"
              "&scope=profile&state=St4te&store_code=app%20temp%26x"
              "&redirect_uri=http%3A%2F%2F127.0.0.1%3A4321%2Fcallback&code_challenge=ch-al_lenge"
              "&code_challenge_method=S256");
}

TEST(LoginRequests, OnlyHttpsAccountUrlsAreAllowed)
{
    struct Row {
        const char* url;
        bool allowed;
        bool withTestAllowance;
    };
    // A port and a path are accepted, a query is not, and neither is an address without a host or
    // without the two slashes. The test allowance opens http for the loopback address alone: the
    // other http row stays refused under it.
    const std::vector<Row> rows{
        {"https://member.lumora.invalid", true, true},
        {"https://api.lumora.invalid:8443/v2", true, true},
        {"http://api.lumora.invalid", false, false},
        {"http://127.0.0.1:8080", false, true},
        {"", false, false},
        {"https://", false, false},
        {"https:api.lumora.invalid", false, false},
        {"ftp://api.lumora.invalid", false, false},
        {"https://api.lumora.invalid?x=1", false, false},
    };
    for (const auto& row : rows) {
        // The allowance is a switch outside this test, so it is set before each check and turned
        // off again after the loop for the tests that follow.
        allowLoopbackHttpForTests(false);
        EXPECT_EQ(accountUrlAllowed(row.url), row.allowed) << row.url;
        allowLoopbackHttpForTests(true);
        EXPECT_EQ(accountUrlAllowed(row.url), row.withTestAllowance) << row.url;
    }
    allowLoopbackHttpForTests(false);
}

TEST(LoginRequests, CallbackQueryTakesTheFirstCodeAndState)
{
    struct Row {
        const char* target;
        std::optional<std::string> code;
        std::optional<std::string> state;
    };
    // The order of the fields does not matter, the first of a repeated name wins, and escapes are
    // decoded, so c%2F1 reads as c/1. "state=" gives an empty text, which differs from no state at
    // all. One bad escape, %zz, voids the whole query, including the well-formed code before it.
    const std::vector<Row> rows{
        {"/callback?code=c1&state=s1", "c1", "s1"},
        {"/callback?state=s1&x=y&code=c%2F1", "c/1", "s1"},
        {"/callback?code=c1&state=first&state=second&code=c2", "c1", "first"},
        {"/callback?code=c1", "c1", std::nullopt},
        {"/callback?state=", std::nullopt, ""},
        {"/callback", std::nullopt, std::nullopt},
        {"/callback?code=c1&state=%zz", std::nullopt, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto query = readCallbackQuery(row.target);
        EXPECT_EQ(query.code, row.code) << row.target;
        EXPECT_EQ(query.state, row.state) << row.target;
    }
}

TEST(LoginRequests, ReplyFieldsAreStringsUnderData)
{
    struct Row {
        const char* body;
        const char* member;
        std::optional<std::string> value;
    };
    // A value counts only if it is a string directly inside an object called data. A number, a
    // member at the top level, an array, text that is not JSON and an empty body all give nothing
    // instead of an error.
    const std::vector<Row> rows{
        {R"({"data": {"access_token": "a1"}})", "access_token", "a1"},
        {R"({"data": {"token": "t1", "x": 1}})", "token", "t1"},
        {R"({"data": {"token": 5}})", "token", std::nullopt},
        {R"({"data": "token"})", "token", std::nullopt},
        {R"({"token": "t1"})", "token", std::nullopt},
        {R"([1, 2])", "token", std::nullopt},
        {"<html>bad gateway</html>", "token", std::nullopt},
        {"", "access_token", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(dataMember(row.body, row.member), row.value) << row.body;
}

TEST(LoginRequests, BodiesReachTheLogCutWithSecretsBlanked)
{
    struct Row {
        std::string body;
        std::string logged;
    };
    // JSON is written anew, with its members sorted and the secret ones emptied. Names match in
    // any case, so Refresh_Token is caught, and an object under such a name goes as a whole. A
    // form keeps its names and loses only the secret values. Line breaks turn into spaces, so that
    // a body cannot start a log line of its own. The cut is at 256 bytes but not inside a
    // character: 255 letters and a two-byte one make 257, so the last is dropped whole.
    const std::vector<Row> rows{
        {R"({"error": "invalid_grant", "data": {"access_token": "A", "Refresh_Token": {"x": 1}}})",
         R"({"data":{"Refresh_Token":"","access_token":""},"error":"invalid_grant"})"},
        {R"([{"client_secret": "S", "error_code": "E", "n": 1}])", R"([{"client_secret":"","error_code":"","n":1}])"},
        {"a=1&access_token=A&code=C&b", "a=1&access_token=&code=&b"},
        {"line one\nline two\r", "line one line two "},
        {std::string(300, 'x'), std::string(256, 'x')},
        {std::string(255, 'x') + "\xC3\xA9", std::string(255, 'x')},
    };
    for (const auto& row : rows)
        EXPECT_EQ(bodyForLog(row.body), row.logged) << row.body;
}

} // namespace
