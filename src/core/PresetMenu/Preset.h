#pragma once

// One preset of a bank: its identity (the UUID that also names its folder)
// and what its meta.json holds. A preset lives inside its bank's map and
// never moves there; its callbacks reach the owning bank.
#include "core/PresetMenu/PresetFiles.h"
#include "core/QvModel/PresetLibrary.h"

#include <json/value.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace qv {

class Preset {
public:
    using FileType = PresetFileType;

    // The owning bank's folder in a root (true: the factory root).
    std::function<std::filesystem::path(bool factoryRoot)> folderCallback;
    // Rewrites the owning bank's preset.json.
    std::function<bool()> saveBankCallback;

    std::string uuid; // upper-case dashed
    std::string name;
    std::string author;
    bool isNew = true;
    preset_utils::Time addTime{};
    preset_utils::Time modifiedTime{};
    std::int64_t metaFileTime = 0; // ms; 0 until meta.json was read
    std::string cloudId;
    std::string syncTime; // opaque text of the online preset service

    std::filesystem::path getPath(bool factoryRoot) const;
    std::filesystem::path getFile(FileType kind, bool factoryRoot) const;
    // Reads meta.json of that root, when it is a file, into the fields.
    void load(bool factoryRoot);
    // "name", "author", "is_new", "add_time", "modified_time"; "cloud_id"
    // and "sync_time" only when not empty.
    Json::Value getMeta() const;
    // Writes getMeta() to meta.json of the user root.
    bool saveMeta() const;
    // {"preset_uuid", "preset_name", "meta": getMeta() without "name"}.
    Json::Value toJson() const;
    PresetRef ref() const { return {uuid, name}; }
};

} // namespace qv
