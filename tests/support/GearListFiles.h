#pragma once

// Gear lists encrypted the way they are installed (the installer's own
// encryption: AES-128-GCM ciphertext, 16-byte tag, 12-byte nonce) with a key
// made here. Header-only: the binary links the gear library.

#include "core/Gear/GearListKey.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace gearfixture {

// A fresh random AES-128 key as 32 hexadecimal digits.
inline std::string randomKey()
{
    return gearlist::randomKey();
}

inline std::vector<std::uint8_t> encrypt(const std::string& plaintext, const std::string& keyHex)
{
    auto bytes = gearlist::encrypt(plaintext, keyHex);
    if (bytes.hasError())
        throw std::invalid_argument(bytes.error());
    return std::move(bytes).value();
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
