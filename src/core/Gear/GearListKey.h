#pragma once

// The key setting of the gear lists lives in a file of its own, readable by
// its owner only: 32 hexadecimal digits (white space allowed). Each user gets
// a random key when the lists are installed; the lists installed for that
// user are encrypted with it.

#include "base/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace gearlist {

// A fresh key setting: 16 random bytes as 32 upper-case hexadecimal digits.
std::string randomKey();

// The key file's text, or why it cannot serve: missing, not a regular file,
// or open to its group or others (a key anyone may read protects nothing).
qv::Result<std::string, std::string> readKeyFile(const std::filesystem::path& keyFile);

// Makes the key file when there is none: a random key and a line end, mode
// 0600, missing folders made with mode 0700. An existing file is kept as it
// is. True when a key was made.
qv::Result<bool, std::string> ensureKeyFile(const std::filesystem::path& keyFile);

// Makes the key file hold `keyText` (a deployment's own key), replacing the
// one there: written to a new private file beside it, then renamed over it.
// Fails, changing nothing, when the text is not 32 hexadecimal digits.
qv::Result<void, std::string> installKeyFile(const std::filesystem::path& keyFile, const std::string& keyText);

// A list file for `plaintext`, in the layout the catalogue reads: the
// ciphertext, the 16-byte tag, then a fresh random 12-byte nonce. Fails when
// the key setting is not 16 bytes of hexadecimal text.
qv::Result<std::vector<std::uint8_t>, std::string> encrypt(std::string_view plaintext, std::string_view keyHex);

} // namespace gearlist
