#pragma once

// Gear lists encrypted the way they are installed (AES-128-GCM: ciphertext,
// 16-byte tag, 12-byte nonce) with a key made here. Header-only: the binary
// links Botan 2.

#include <botan/auto_rng.h>
#include <botan/cipher_mode.h>
#include <botan/hex.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace gearfixture {

// A fresh random AES-128 key as 32 hexadecimal digits.
inline std::string randomKey()
{
    Botan::AutoSeeded_RNG rng;
    return Botan::hex_encode(rng.random_vec(16));
}

inline std::vector<std::uint8_t> encrypt(const std::string& plaintext, const std::string& keyHex)
{
    Botan::AutoSeeded_RNG rng;
    auto mode = Botan::Cipher_Mode::create("AES-128/GCM", Botan::ENCRYPTION);
    mode->set_key(Botan::hex_decode(keyHex));
    const auto nonce = rng.random_vec(mode->default_nonce_length());
    mode->start(nonce);
    Botan::secure_vector<std::uint8_t> buffer(plaintext.begin(), plaintext.end());
    mode->finish(buffer);
    std::vector<std::uint8_t> file(buffer.begin(), buffer.end());
    file.insert(file.end(), nonce.begin(), nonce.end());
    return file;
}

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

inline void writeList(const std::filesystem::path& path, const nlohmann::json& document, const std::string& keyHex)
{
    writeBytes(path, encrypt(document.dump(), keyHex));
}

// {"version": "1.0.0", "value": {id: entry, ...}}
inline nlohmann::json listOf(const std::vector<std::string>& ids, const nlohmann::json& entry = nlohmann::json::object())
{
    nlohmann::json document = {{"version", "1.0.0"}, {"value", nlohmann::json::object()}};
    for (const auto& id : ids)
        document["value"][id] = entry;
    return document;
}

} // namespace gearfixture
