/*
 * Keeps a bank's presets in step across three places: the map that owns them, the vector that
 * gives their order, and their folders with preset.json on disk. Each uuid in the order must also
 * be a key of the map, since saving and moving look it up with at(), which throws otherwise.
 * Operations that touch folders do the disk step before they settle the order, so a failed step
 * can be undone or leaves the lists alone, and then rewrite preset.json through saveMeta.
 */
#include "core/PresetMenu/Bank.h"

#include "core/PresetMenu/PresetFolders.h"

#include "base/Log.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace qv {

namespace {
const qv::log::Logger presetLogger{"preset"};
} // namespace

fs::path Bank::getPath(bool factoryRoot) const
{
    return rootCallback(factoryRoot) / uuid;
}

// Ties a preset to this bank: its folder is resolved under this bank's path and its save request
// rewrites this bank's preset.json. The lambdas capture this, so a preset that changes banks must
// be bound again.
Preset& Bank::bind(Preset& preset)
{
    preset.folderCallback = [this](bool factoryRoot) { return getPath(factoryRoot); };
    preset.saveBankCallback = [this] { return saveMeta(); };
    return preset;
}

bool Bank::addPreset(std::string presetUuid, const std::string& presetName)
{
    const auto [it, added] = presets.try_emplace(presetUuid);
    if (!added)
        return false;
    Preset& preset = bind(it->second);
    preset.uuid = presetUuid;
    preset.name = presetName;
    preset.addTime = preset_utils::now();
    preset.modifiedTime = preset_utils::now();
    presetOrder.push_back(presetUuid);
    return true;
}

Preset* Bank::getPreset(const std::string& presetUuid)
{
    const auto it = presets.find(presetUuid);
    if (it == presets.end()) {
        presetLogger.error("cannot find preset: {}", presetUuid);
        return nullptr;
    }
    return &it->second;
}

// A result of 0 can mean the first place or an unlisted uuid; only the log tells them apart.
std::size_t Bank::getPresetOrder(const std::string& presetUuid) const
{
    const auto it = std::find(presetOrder.begin(), presetOrder.end(), presetUuid);
    if (it == presetOrder.end()) {
        presetLogger.error("cannot find preset: {}", presetUuid);
        return 0;
    }
    return static_cast<std::size_t>(it - presetOrder.begin());
}

Preset* Bank::getFirstPreset()
{
    if (presetOrder.empty()) {
        presetLogger.info("cannot get first preset from empty bank {}", uuid);
        return nullptr;
    }
    return getPreset(presetOrder.front());
}

bool Bank::createPreset(std::string presetUuid, const std::string& presetName)
{
    if (!addPreset(presetUuid, presetName))
        return false;
    Preset& preset = presets.at(presetUuid);
    if (!makeNewFolder(preset.getPath(false))) {
        // Undoes addPreset, which has just appended the uuid, so the last element of the order is
        // the one to drop.
        presets.erase(presetUuid);
        presetOrder.pop_back();
        return false;
    }
    return preset.saveMeta() && saveMeta();
}

bool Bank::removePreset(std::string presetUuid)
{
    // The order decides whether the preset exists here; an unknown uuid returns before the disk is
    // touched.
    const auto it = std::find(presetOrder.begin(), presetOrder.end(), presetUuid);
    if (it == presetOrder.end())
        return false;
    // A preset whose folder stays on disk stays listed where it was.
    if (!removeFolder(rootCallback(false), presets.at(presetUuid).getPath(false)))
        return false;
    presetOrder.erase(it);
    presets.erase(presetUuid);
    return saveMeta();
}

bool Bank::saveMeta()
{
    Json::Value list(Json::arrayValue);
    for (std::size_t n = 0; n < presetOrder.size(); ++n) {
        const Preset& preset = presets.at(presetOrder[n]);
        Json::Value entry(Json::objectValue);
        entry["preset_uuid"] = preset.uuid;
        entry["preset_name"] = preset.name;
        entry["is_favorite"] = false;
        // The position in the vector is what gets stored, so an order of A, B, C is written as 0,
        // 1, 2 and renumbered on each save.
        entry["display_order"] = static_cast<Json::UInt>(n);
        list.append(entry);
    }
    Json::Value doc(Json::objectValue);
    doc["LivePresets"] = list;
    const fs::path file = getPath(false) / "preset.json";
    const bool saved = preset_utils::saveAsJson(doc, file);
    // Read after the write, so that the recorded time belongs to the file as this bank left it.
    presetsFileTime = preset_utils::fileTime(file);
    return saved;
}

Preset* Bank::takePresetFrom(std::size_t fromIndex, Bank& source, std::size_t toIndex)
{
    if (fromIndex >= source.presetOrder.size()) {
        presetLogger.error("invalid index ({})", fromIndex);
        return nullptr;
    }
    if (&source == this) {
        // toIndex is the final position, counted after the preset has been taken out. With A, B,
        // C, D, moving 0 to 2 erases A, leaving B, C, D, and inserts it at 2: B, C, A, D. A
        // toIndex of 9 becomes 3, the end. The subtraction cannot wrap, as the index check above
        // rules out an empty order.
        const std::size_t target = std::min(toIndex, presetOrder.size() - 1);
        if (target != fromIndex) {
            const std::string moved = presetOrder[fromIndex];
            presetOrder.erase(presetOrder.begin() + static_cast<std::ptrdiff_t>(fromIndex));
            presetOrder.insert(presetOrder.begin() + static_cast<std::ptrdiff_t>(target), moved);
            saveMeta();
        }
        return &presets.at(presetOrder[target]);
    }

    // A copy, because removing the preset from source destroys the element it is read from.
    const std::string movedUuid = source.presetOrder[fromIndex];
    const Preset& original = source.presets.at(movedUuid);
    const auto [it, added] = presets.try_emplace(movedUuid);
    if (!added) {
        presetLogger.error("insert preset failed (duplicate keys)");
        return nullptr;
    }
    // Every field comes along; only the callbacks are this bank's.
    Preset& moved = it->second;
    moved = original;
    // The assignment also copied the callbacks of the source bank. Until they are replaced,
    // moved.getPath would give the old folder and the rename below would go nowhere.
    bind(moved);

    std::error_code ec;
    fs::rename(original.getPath(false), moved.getPath(false), ec);
    if (ec) {
        // The folder stays where it was, and so does the preset.
        presets.erase(it);
        return nullptr;
    }
    // original refers into the source's map and must not be used from here on.
    source.removePreset(movedUuid);
    // Here the preset is not yet in the order, so the limit is the size itself: with three
    // presets, a toIndex of 9 becomes 3 and appends.
    presetOrder.insert(presetOrder.begin() + static_cast<std::ptrdiff_t>(std::min(toIndex, presetOrder.size())),
                       movedUuid);
    saveMeta();
    return &moved;
}

} // namespace qv
