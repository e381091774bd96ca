#pragma once

// The gear lists are installed encrypted: AES-128-GCM ciphertext of a JSON
// document, then the 16-byte tag, then the 12-byte nonce; no header and no
// associated data. The key is a setting of 32 hexadecimal digits (white
// space skipped) and is never written into an error text or the log.
//
// The decrypted document: {"version": "major.minor.patch", "value": {id:
// entry, ...}, "patch": optional amendments}.

#include "core/Gear/GearTypes.h"
#include "core/Gear/Versioned.h"
#include "core/JsonHelpers.h"
#include "base/Result.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace gearlist {

inline constexpr std::string_view defaultCipher = "AES-128/GCM";

// The plaintext of a list file, or the reason it could not be had:
// "failed to open file", "failed to read from file", "cipher is not
// available", "invalid key length", "exception while setting key: ...",
// "encrypted data too short", "failed to authenticate", "exception while
// decryption: ...". `cipher` names the decryption mode (tests name others).
qv::Result<std::string, std::string> decryptFile(const std::filesystem::path& path, std::string_view keyHex,
                                                 std::string_view cipher = defaultCipher);

// Converts a decrypted document: "fail to parse version string: <text>" or
// "failed to convert json to value: <library message>" on failure. One bad
// entry fails the whole list.
template <typename Versioned>
qv::Result<Versioned, std::string> decode(const nlohmann::json& document)
{
    using List = typename Versioned::value_type;
    using Entry = typename List::mapped_type;
    try {
        const auto versionText = document.at("version").get<std::string>();
        const auto version = qv::Version::parse(versionText);
        if (!version)
            return qv::ErrorResult("fail to parse version string: " + versionText);

        Versioned result;
        result.version = *version;
        for (const auto& [id, entry] : document.at("value").get<nlohmann::json::object_t>())
            result.value.emplace(id, entry.template get<Entry>());
        if (const auto patch = document.find("patch"); patch != document.end())
            Versioned::patch_handler::apply(result.value, *patch);
        return result;
    } catch (const nlohmann::json::exception& e) {
        return qv::ErrorResult(std::string("failed to convert json to value: ") + e.what());
    }
}

} // namespace gearlist
