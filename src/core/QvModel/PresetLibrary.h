#pragma once

// What the live signal-path model needs of the user's preset library: the
// highlighted (current) preset, preset look-up by UUID, the files of a
// preset, the banks in their order, and adding a downloaded preset to a
// bank. UUIDs are texts in the dashed upper-case form. The library itself
// implements this; tests use an in-memory one.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

enum class PresetFileType : int { meta = 0, thumbnail = 1, data = 2, midi = 3 };

struct PresetRef {
    std::string uuid;
    std::string name;
};

class PresetLibrary {
public:
    virtual ~PresetLibrary() = default;

    // The highlighted preset, or none.
    virtual std::optional<PresetRef> getCurrentPreset() const = 0;
    // An empty UUID clears the highlight.
    virtual void setCurrentPreset(const std::string& uuid) = 0;
    // The preset of that UUID in any bank, or none.
    virtual std::optional<PresetRef> getPreset(const std::string& uuid) const = 0;
    // The preset's file of a kind, in the installed factory presets or in
    // the user's preset folder; an empty path when there is none.
    virtual std::filesystem::path getPresetFile(const std::string& uuid, PresetFileType kind, bool factory) const = 0;
    // Reads the preset's meta file back into the library.
    virtual void reloadPresetMeta(const std::string& uuid) = 0;

    // Bank UUIDs in the library's order.
    virtual std::vector<std::string> bankUuids() const = 0;
    virtual bool hasBank(const std::string& bankUuid) const = 0;
    virtual std::vector<std::string> presetNamesOfBank(const std::string& bankUuid) const = 0;
    // Adds the entry, makes its folder and writes its meta file and the
    // bank's list; false when any of it fails (a UUID already in the bank,
    // an existing folder).
    virtual bool createPreset(const std::string& bankUuid, const std::string& uuid, const std::string& name) = 0;
    // Takes the entry out of the bank and removes its folder.
    virtual bool deletePreset(const std::string& bankUuid, const std::string& uuid) = 0;

    // A library over the installed factory presets, or none when they
    // cannot be read.
    virtual std::unique_ptr<PresetLibrary> loadFactoryLibrary() const = 0;
};

// The versions of the installed factory presets ("version.json"); empty
// texts until the library installs its reader.
struct PresetVersionInfo {
    std::string appVersion;
    std::string dspVersion;
};
void setPresetVersionInfoReader(std::function<PresetVersionInfo()> reader);
PresetVersionInfo getPresetVersionInfo();

} // namespace qv
