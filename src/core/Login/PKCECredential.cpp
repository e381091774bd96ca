/*
 * Turns random bytes into the values a sign-in attempt needs. The state and the port go through
 * uniformBelow, the verifier is base64url text of raw bytes, and the challenge is derived from
 * that text. A failed draw travels up as an empty optional, so no caller receives a partly random
 * value.
 */
#include "core/Login/PKCECredential.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <limits>

namespace qv::oauth {

namespace {

// A uniform value below `bound` from 32-bit draws, rejecting the top
// remainder so that no value is favoured.
std::optional<std::uint32_t> uniformBelow(const RandomBytes& random, std::uint32_t bound)
{
    // The range is 2^32, one more than 32 bits hold, hence the 64-bit type. For bound 62 the
    // remainder is 4 and the limit 4294967292: the last four draws are repeated, since they would
    // favour results 0 to 3. The bound must not be zero.
    const std::uint64_t range = std::uint64_t{std::numeric_limits<std::uint32_t>::max()} + 1;
    const std::uint64_t limit = range - range % bound;
    for (;;) {
        std::array<unsigned char, 4> bytes{};
        if (!random(bytes))
            return std::nullopt;
        const std::uint32_t value = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16
                                    | std::uint32_t{bytes[2]} << 8 | std::uint32_t{bytes[3]};
        if (value < limit)
            return static_cast<std::uint32_t>(value % bound);
    }
}

} // namespace

bool opensslRandomBytes(std::span<unsigned char> bytes)
{
    return RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) == 1;
}

std::string base64(std::span<const unsigned char> bytes)
{
    // The extra byte is for the terminating NUL that EVP_EncodeBlock writes. For 32 bytes the
    // buffer is 4 * 11 + 1 = 45, the returned length 44, and the resize drops the NUL.
    std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytes.data(),
                                       static_cast<int>(bytes.size()));
    text.resize(static_cast<std::size_t>(length));
    return text;
}

std::string base64Url(std::span<const unsigned char> bytes)
{
    std::string text = base64(bytes);
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    for (char& c : text) {
        if (c == '+')
            c = '-';
        else if (c == '/')
            c = '_';
    }
    return text;
}

std::string codeChallengeFor(std::string_view codeVerifier)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    // The hash covers the verifier's text, not the bytes it was made from. A failed digest gives
    // an empty string, which makePKCECredential treats as failure.
    if (EVP_Digest(codeVerifier.data(), codeVerifier.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1)
        return {};
    return base64Url(std::span(digest.data(), length));
}

std::optional<PKCECredential> makePKCECredential(const RandomBytes& random)
{
    std::array<unsigned char, 32> bytes{};
    if (!random(bytes))
        return std::nullopt;
    PKCECredential credential;
    credential.codeVerifier = base64Url(bytes);
    credential.codeChallenge = codeChallengeFor(credential.codeVerifier);
    if (credential.codeChallenge.empty())
        return std::nullopt;
    return credential;
}

std::optional<std::string> makeState(const RandomBytes& random)
{
    static constexpr std::string_view alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string state;
    while (state.size() < stateLength) {
        const auto pick = uniformBelow(random, alphabet.size());
        if (!pick)
            return std::nullopt;
        state.push_back(alphabet[*pick]);
    }
    return state;
}

std::optional<int> makeRedirectPort(const RandomBytes& random)
{
    // The + 1 makes the highest port reachable: 63536 choices, where pick 0 gives 2000 and pick
    // 63535 gives 65535.
    const auto pick = uniformBelow(random, highestRedirectPort - lowestRedirectPort + 1);
    if (!pick)
        return std::nullopt;
    return lowestRedirectPort + static_cast<int>(*pick);
}

} // namespace qv::oauth
