#pragma once

// One bank of the preset library: its fields as bank.json lists them, its
// presets (kept in a node-based map, so a preset never moves while it
// exists) and their display order.
#include "core/PresetMenu/Preset.h"
#include "core/Processor/PresetMenuManager.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

class Bank {
public:
    using Type = PresetMenuManager::BankType;

    Bank() = default;
    // Callbacks capture the bank by address.
    Bank(const Bank&) = delete;
    Bank& operator=(const Bank&) = delete;

    // The library root of a root flag (true: the factory root).
    std::function<std::filesystem::path(bool factoryRoot)> rootCallback;
    // Rewrites bank.json of the owning library.
    std::function<bool()> saveLibraryCallback;

    std::string uuid; // upper-case dashed
    Type type = Type::user;
    bool isCloud = false;
    std::string name;
    std::string userId;
    std::int64_t presetsFileTime = 0; // ms; 0 until preset.json was read or written
    std::string cloudId;
    std::string syncTime;
    std::unordered_map<std::string, Preset> presets;
    std::vector<std::string> presetOrder;

    std::filesystem::path getPath(bool factoryRoot) const;
    // The operations that change presetOrder take their uuid by value: a
    // caller may pass one of its elements.
    // Adds a new preset (no file touched); false when the uuid is taken.
    bool addPreset(std::string uuid, const std::string& name);
    // Null, logged, when the bank does not hold it.
    Preset* getPreset(const std::string& uuid);
    // The position in presetOrder; 0, logged, when not listed.
    std::size_t getPresetOrder(const std::string& uuid) const;
    // The head of presetOrder; null, logged, for an empty bank.
    Preset* getFirstPreset();
    // Adds the preset, makes its folder and writes its meta.json and this
    // bank's preset.json. A uuid already in the bank, a folder already on
    // disk or a folder that cannot be made leaves no entry behind.
    bool createPreset(std::string uuid, const std::string& name);
    // Deletes the preset's folder (never following a link); once it is
    // gone, the preset leaves the order and the map and preset.json is
    // rewritten. A folder that stays on disk keeps the preset listed.
    bool removePreset(std::string uuid);
    // Writes preset.json of the user root and records its file time.
    bool saveMeta();
    // Moves the preset at fromIndex of source (which may be this bank) to
    // toIndex here (the end when past it). Across banks the folder moves
    // too; when it cannot, nothing changes. The preset in its new place,
    // or null. The caller repoints the current preset and the favourite.
    Preset* takePresetFrom(std::size_t fromIndex, Bank& source, std::size_t toIndex);

private:
    Preset& bind(Preset& preset);
};

} // namespace qv
