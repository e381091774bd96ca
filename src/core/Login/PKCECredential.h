#pragma once

// The secrets of one sign-in attempt: the PKCE code verifier and its S256
// challenge, the state and the loopback port, all drawn from OpenSSL's
// random source (never from a seeded generator: the state and the verifier
// are what stops another program from completing or forging a sign-in).

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qv::oauth {

// Fills the bytes; false when the random source failed.
using RandomBytes = std::function<bool(std::span<unsigned char> bytes)>;
// OpenSSL's RAND_bytes.
bool opensslRandomBytes(std::span<unsigned char> bytes);

struct PKCECredential {
    std::string codeVerifier;  // 43 characters of A-Z a-z 0-9 - _
    std::string codeChallenge; // base64url of SHA-256 over the verifier, 43 characters
};

inline constexpr int lowestRedirectPort = 2000;
inline constexpr int highestRedirectPort = 65535;
inline constexpr std::size_t stateLength = 43;

// Standard base64 with its padding.
std::string base64(std::span<const unsigned char> bytes);
// base64 with "-" for "+", "_" for "/" and no "=".
std::string base64Url(std::span<const unsigned char> bytes);
// The S256 challenge of a verifier.
std::string codeChallengeFor(std::string_view codeVerifier);

// Nothing when the random source failed.
std::optional<PKCECredential> makePKCECredential(const RandomBytes& random);
// 43 characters of a-z A-Z 0-9, each equally likely.
std::optional<std::string> makeState(const RandomBytes& random);
// Uniform over 2000 to 65535.
std::optional<int> makeRedirectPort(const RandomBytes& random);

} // namespace qv::oauth
