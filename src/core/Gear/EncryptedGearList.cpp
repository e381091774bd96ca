/*
 * Turns an encrypted list file into its plaintext. The file is read whole, the key is decoded and
 * checked against the cipher, and the trailing nonce is split off before decryption. Plaintext is
 * returned only after the authentication tag has matched; failures in these steps come back as
 * error texts.
 */
#include "core/Gear/EncryptedGearList.h"

#include <botan/cipher_mode.h>
#include <botan/exceptn.h>
#include <botan/hex.h>

#include <fstream>
#include <vector>

namespace gearlist {

qv::Result<std::string, std::string> decryptFile(const std::filesystem::path& path, std::string_view keyHex,
                                                 std::string_view cipher)
{
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open())
        return qv::ErrorResult("failed to open file");
    // Only a regular file has a length to read (a folder opens, too).
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return qv::ErrorResult("failed to read from file");
    const auto size = std::filesystem::file_size(path, ec);
    if (ec)
        return qv::ErrorResult("failed to read from file");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
        return qv::ErrorResult("failed to read from file");

    // An unknown cipher name gives a null pointer here, not an exception.
    auto mode = Botan::Cipher_Mode::create(std::string(cipher), Botan::DECRYPTION);
    if (!mode)
        return qv::ErrorResult("cipher is not available");

    // A secure_vector wipes its memory when it is released, which suits key material.
    Botan::secure_vector<std::uint8_t> key;
    try {
        // The second argument makes the decoder skip white space, so the line end of a key file
        // does no harm.
        key = Botan::hex_decode_locked(std::string(keyHex), true);
    } catch (const std::exception&) {
        // The library's text would quote the offending character of the key.
        return qv::ErrorResult("exception while setting key: the key setting is not hexadecimal text");
    }
    if (!mode->key_spec().valid_keylength(key.size()))
        return qv::ErrorResult("invalid key length");
    try {
        mode->set_key(key);
    } catch (const std::exception& e) {
        return qv::ErrorResult(std::string("exception while setting key: ") + e.what());
    }

    const std::size_t nonceLength = mode->default_nonce_length();
    // For AES-128/GCM this is 16 bytes of tag plus 12 of nonce: a 27-byte file is refused, and 28
    // bytes hold an empty plaintext. Without the check the iterator below could land before the
    // start of the data.
    if (bytes.size() < mode->minimum_final_size() + nonceLength)
        return qv::ErrorResult("encrypted data too short");

    const auto nonceStart = bytes.end() - static_cast<std::ptrdiff_t>(nonceLength);
    const std::vector<std::uint8_t> nonce(nonceStart, bytes.end());
    // Holds ciphertext followed by tag, the form finish() expects; it decrypts in place and drops
    // the tag.
    Botan::secure_vector<std::uint8_t> buffer(bytes.begin(), nonceStart);
    try {
        mode->start(nonce);
        mode->finish(buffer);
    } catch (const Botan::Invalid_Authentication_Tag&) {
        return qv::ErrorResult("failed to authenticate");
    } catch (const std::exception& e) {
        return qv::ErrorResult(std::string("exception while decryption: ") + e.what());
    }
    return std::string(buffer.begin(), buffer.end());
}

} // namespace gearlist
