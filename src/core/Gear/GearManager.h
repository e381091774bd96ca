#pragma once

// The one catalogue of gear in the process: the amplifier presets of the
// first amp-preset root that loads, and per gear type (amplifiers, cabinets,
// effects) the encrypted gear list and the user's property file (favourites).
// Built once, on first use, and never reloaded; every access holds the one
// mutex of `GearManager::instance()`, and callers copy what they need out
// before releasing it.
//
// Property files are loaded, cleaned against the gear list and written back
// at start-up, and written again on every set. A file that cannot be read is
// kept beside it as "<name>.bak" before a fresh one is written; a type whose
// gear list did not load keeps its property file untouched.

#include "core/FileSynced.h"
#include "core/Gear/AmpPresets.h"
#include "core/Gear/EncryptedGearList.h"
#include "core/Gear/GearTypes.h"
#include "core/Gear/Versioned.h"
#include "core/MutexGuarded.h"
#include "base/Result.h"

#include <json/value.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

class GearManager {
public:
    enum class PropertyError {
        IdNotFound = 0,       // the id is not in the type's gear list
        PropertyNotFound = 1, // the name is not a property of the gear type
        InvalidValue = 2,     // the value has the wrong JSON type
    };

    struct GearFilePaths {
        std::filesystem::path amp;
        std::filesystem::path cab;
        std::filesystem::path fx;
    };

    // Reads a gear list file with the key setting; never writes.
    template <typename V>
    class EncryptedFileHandler {
    public:
        EncryptedFileHandler() = default;
        explicit EncryptedFileHandler(std::string keyHex, std::string cipher = std::string(gearlist::defaultCipher))
            : keyHex_(std::move(keyHex))
            , cipher_(std::move(cipher))
        {
        }

        qv::Result<V, std::string> createFrom(const std::filesystem::path& path) const
        {
            auto plaintext = gearlist::decryptFile(path, keyHex_, cipher_);
            if (plaintext.hasError())
                return qv::ErrorResult(std::move(plaintext).error());
            auto document = qv::json::parseString(plaintext.value());
            if (document.hasError())
                return qv::ErrorResult(std::move(document).error());
            return gearlist::decode<V>(document.value());
        }

    private:
        std::string keyHex_;
        std::string cipher_ = std::string(gearlist::defaultCipher);
    };

    // One gear type: its list and its properties.
    template <typename T>
    class GearData {
    public:
        using List = qv::Versioned<GearList<T>, qv::BasicPatchHandler<GearList<T>>>;

        GearData() = default;
        GearData(const std::filesystem::path& listPath, const std::filesystem::path& propertyPath,
                 const EncryptedFileHandler<List>& listHandler);

        // Loads the list; on failure logs and keeps an empty list (version
        // 0.0.0, no path).
        void initGearList(const std::filesystem::path& path, const EncryptedFileHandler<List>& handler);
        // Loads and cleans the property file, or starts an empty one.
        void initGearProperties(const std::filesystem::path& path);
        // Drops properties of ids the list does not hold and writes the file.
        void removeUnknownProperties();

        bool contains(const std::string& id) const { return gearList.value.value.contains(id); }
        qv::Result<nlohmann::json, PropertyError> getProperty(const std::string& id, const std::string& name) const;
        qv::Result<void, PropertyError> setProperty(const std::string& id, const std::string& name, nlohmann::json value);

        qv::FileSynced<List, EncryptedFileHandler, false> gearList;
        qv::FileSynced<GearProperties<T>, qv::JsonFileHandler, false> properties;
        bool gearListLoaded = false;
    };

    // The process-wide catalogue over the product folders: amp-preset roots
    // <documents>/FactoryLumoraAmps then <resources>/FactoryLumoraAmps, the
    // lists in <resources>/GearLists, the property files in <documents>, and
    // the key from gearListKeyPath().
    static qv::MutexGuarded<GearManager>& instance();

    // The key setting's file: <application data>/gearlist.key, 32 hex
    // digits, readable by its owner only.
    static std::filesystem::path gearListKeyPath();
    // The key text of that file, or empty (logged) when it is missing or
    // readable by others.
    static std::string readGearListKey(const std::filesystem::path& keyFile);

    GearManager(const std::vector<std::filesystem::path>& ampPresetRoots, const GearFilePaths& gearLists,
                const GearFilePaths& propertyFiles, const std::string& gearListKey);

    qv::Result<nlohmann::json, PropertyError> getAmpProperty(const std::string& id, const std::string& name) const;
    qv::Result<nlohmann::json, PropertyError> getCabProperty(const std::string& id, const std::string& name) const;
    qv::Result<nlohmann::json, PropertyError> getFxProperty(const std::string& id, const std::string& name) const;
    qv::Result<void, PropertyError> setAmpProperty(const std::string& id, const std::string& name, nlohmann::json value);
    qv::Result<void, PropertyError> setCabProperty(const std::string& id, const std::string& name, nlohmann::json value);
    qv::Result<void, PropertyError> setFxProperty(const std::string& id, const std::string& name, nlohmann::json value);

    // What the engine takes, copied out for use after the lock is released:
    // the amp-preset ids (one amp descriptor each), the gear ids of the
    // amplifier list, and one preset's documents in the engine's JSON type.
    struct AmpPresetCopy {
        Json::Value cabParams;
        Json::Value data;
        Json::Value layout;
    };
    std::vector<std::string> ampPresetIds() const { return ampPresets.ids(); }
    std::vector<std::string> amplifierIds() const;
    std::optional<AmpPresetCopy> copyAmpPreset(const std::string& id) const;

    AmpPresets ampPresets;
    GearData<gear::Amp> ampData;
    GearData<gear::Cab> cabData;
    GearData<gear::Fx> fxData;

private:
    void initAmpPresets(const std::vector<std::filesystem::path>& roots);
};
