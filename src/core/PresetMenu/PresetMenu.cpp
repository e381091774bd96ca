/*
 * Keeps the preset library in memory: load reads banks, presets and favorites from one of two
 * roots, and saveMeta writes the bank list and favorites to the user root. currentPreset and the
 * pointer in each favorite reach into the banks' maps, so code that moves or removes presets must
 * mend them, as movePreset and forgetRemoved do. Methods call each other with the lock held, so it
 * has to be reentrant; isFresh, holderOf and presetOf take none and rely on their callers. The
 * methods for the live model pass uuid text through uuidFromText before they look anything up.
 */
#include "core/PresetMenu/PresetMenu.h"

#include "core/PresetMenu/PresetFiles.h"
#include "core/PresetMenu/PresetFolders.h"

#include "core/FileSynced.h"
#include "base/Log.h"
#include "core/ProductConstant.h"

#include "QvAudioSDK/util/TextHelpers.h"
#include "QvAudioSDK/util/UuidText.h"

#include <algorithm>
#include <utility>

namespace fs = std::filesystem;

namespace qv {

namespace {

const qv::log::Logger presetLogger{"preset"};

const char* typeText(Bank::Type type)
{
    return type == Bank::Type::factory ? "factory" : "user";
}

} // namespace

// nlohmann::json finds this function by argument-dependent lookup when it converts to
// PresetVersionInfo. A missing key gives an empty string, so a document with only "appVersion" is
// accepted.
void from_json(const nlohmann::json& json, PresetVersionInfo& info)
{
    // A document that is not an object is as wrong as a version that is
    // not text: both make the library's conversion error.
    const auto& object = json.get_ref<const nlohmann::json::object_t&>();
    const auto text = [&](const char* key) {
        const auto found = object.find(key);
        return found == object.end() ? std::string() : found->second.get<std::string>();
    };
    info.appVersion = text("appVersion");
    info.dspVersion = text("dspVersion");
}

PresetRoots PresetRoots::installed()
{
    return {product_constant::docGlobalPresetsPath(), product_constant::resourcePath() / "FactoryPresets"};
}

PresetMenu::PresetMenu(PresetRoots roots) : m_roots(std::move(roots)) {}

fs::path PresetMenu::getPath(bool factoryRoot) const
{
    return factoryRoot ? m_roots.factory : m_roots.user;
}

// ------------------------------------------------------------------ loading

bool PresetMenu::isFresh(bool factoryRoot) const
{
    using preset_utils::fileTime;
    // Each file is compared with the time recorded for it, and the first newer one ends the
    // search. A missing file has time 0 and does not count as newer.
    if (fileTime(getPath(factoryRoot) / "bank.json") > banksFileTime)
        return false;
    for (const auto& [uuid, bank] : banks) {
        if (fileTime(bank.getPath(factoryRoot) / "preset.json") > bank.presetsFileTime)
            return false;
        for (const auto& [presetUuid, preset] : bank.presets)
            if (fileTime(preset.getFile(PresetFileType::meta, factoryRoot)) > preset.metaFileTime)
                return false;
    }
    return true;
}

bool PresetMenu::load(bool factoryRoot)
{
    using namespace preset_utils;
    const Lock guard = lock();
    if (!banks.empty() && isFresh(factoryRoot))
        return true;

    const fs::path bankFile = getPath(factoryRoot) / "bank.json";
    std::error_code ec;
    if (!fs::is_regular_file(bankFile, ec))
        return false;
    banksFileTime = fileTime(bankFile);
    const Json::Value doc = readAsJson(bankFile);
    const Json::Value& liveBanks = member(doc, "LiveBanks");
    const Json::Value& favoriteList = member(doc, "Favorites");
    // Nothing has been cleared up to here, so a bank.json that is missing or lacks one of the two
    // arrays leaves the banks in memory as they were.
    if (!liveBanks.isArray() || !favoriteList.isArray())
        return false;

    // Clearing the banks destroys the presets that currentPreset and the favorites point to, so
    // the uuid is copied out first and the pointers are found anew after the rebuild.
    const std::string current = currentPreset != nullptr ? currentPreset->uuid : std::string();
    currentPreset = nullptr;
    favorites.clear();
    banks.clear();
    bankOrder.clear();

    for (const Json::Value& entry : liveBanks) {
        const std::string uuid = uuidFromText(textOf(member(entry, "bank_uuid")));
        const Json::Value& type = member(entry, "bank_type");
        // A repeated uuid keeps the first bank.
        if (!addBank(uuid, textOf(member(entry, "bank_name")), textOf(member(entry, "user_id")),
                     textOf(type) == "factory" ? Bank::Type::factory : Bank::Type::user,
                     flagOf(member(entry, "is_cloud")), textOf(member(entry, "cloud_id")),
                     textOf(member(entry, "sync_time"))))
            continue;
        Bank& bank = banks.at(uuid);
        const fs::path presetFile = bank.getPath(factoryRoot) / "preset.json";
        if (!fs::is_regular_file(presetFile, ec))
            continue;
        // Recorded even when the list is rejected, so an unchanged bad file
        // is not read again on every refresh.
        bank.presetsFileTime = fileTime(presetFile);
        const Json::Value presetDoc = readAsJson(presetFile);
        const Json::Value& list = member(presetDoc, "LivePresets");
        if (!list.isArray())
            continue;
        for (const Json::Value& item : list) {
            const std::string presetUuid = uuidFromText(textOf(member(item, "preset_uuid")));
            // The name from the list stands only until Preset::load replaces it from an existing
            // meta.json.
            if (bank.addPreset(presetUuid, textOf(member(item, "preset_name"))))
                bank.presets.at(presetUuid).load(factoryRoot);
        }
    }

    if (!current.empty())
        currentPreset = findPreset(current);

    bool dropped = false;
    for (const Json::Value& item : favoriteList) {
        const std::string uuid = uuidFromText(textOf(item));
        Preset* preset = presetOf(uuid);
        const bool repeated = std::any_of(favorites.begin(), favorites.end(),
                                          [&](const auto& favorite) { return favorite.first == uuid; });
        // Unknown and repeated entries are left out and the order is kept: A, X, B, A with X
        // unknown becomes A, B.
        if (preset == nullptr || repeated) {
            dropped = true;
            continue;
        }
        favorites.emplace_back(uuid, preset);
    }
    // saveMeta writes to the user root, so a library read from the factory root must not save
    // here, or it would overwrite the user's bank.json.
    if (dropped && !factoryRoot)
        saveMeta();
    return true;
}

// -------------------------------------------------------------------- banks

bool PresetMenu::addBank(const std::string& uuid, const std::string& name, const std::string& userId, Bank::Type type,
                         bool isCloud, const std::string& cloudId, const std::string& syncTime)
{
    const Lock guard = lock();
    // A bank is built only when the uuid is free, so a repeated one leaves the first bank's fields
    // and place untouched.
    const auto [it, added] = banks.try_emplace(uuid);
    if (!added)
        return false;
    Bank& bank = it->second;
    // Both callbacks hold this, so the library must stay at its address for as long as its banks
    // use them.
    bank.rootCallback = [this](bool factoryRoot) { return getPath(factoryRoot); };
    bank.saveLibraryCallback = [this] { return saveMeta(); };
    bank.uuid = uuid;
    bank.name = name;
    bank.userId = userId;
    bank.type = type;
    bank.isCloud = isCloud;
    bank.cloudId = cloudId;
    bank.syncTime = syncTime;
    bankOrder.push_back(uuid);
    return true;
}

bool PresetMenu::createBank(Bank::Type type, const std::string& uuidText, const std::string& name,
                            const std::string& userId, bool isCloud, const std::string& cloudId)
{
    const Lock guard = lock();
    const std::string uuid = uuidFromText(uuidText);
    if (!addBank(uuid, name, userId, type, isCloud, cloudId, ""))
        return false;
    Bank& bank = banks.at(uuid);
    if (!makeNewFolder(bank.getPath(false))) {
        banks.erase(uuid);
        // addBank has just appended this uuid and the lock was held throughout, so the last entry
        // is the one to drop.
        bankOrder.pop_back();
        return false;
    }
    return bank.saveMeta() && saveMeta();
}

// The nil uuid counts as not found even when banks has such an entry. The pointer reaches into
// banks, which load clears, so a caller needs the lock from the look-up to the last use.
Bank* PresetMenu::getBank(const std::string& uuid)
{
    const Lock guard = lock();
    const auto it = banks.find(uuid);
    if (it == banks.end() || uuid == nilUuid()) {
        presetLogger.info("cannot find bank: {}", uuid);
        return nullptr;
    }
    return &it->second;
}

// Banks are searched in their listed order first, so when two hold the same preset uuid the
// earlier one wins, whatever the order of the map.
const Bank* PresetMenu::holderOf(const std::string& presetUuid) const
{
    if (presetUuid == nilUuid())
        return nullptr;
    for (const std::string& uuid : bankOrder) {
        const Bank& bank = banks.at(uuid);
        if (bank.presets.count(presetUuid) != 0)
            return &bank;
    }
    // Banks out of the order after a failed folder delete are still found.
    for (const auto& [uuid, bank] : banks)
        if (bank.presets.count(presetUuid) != 0)
            return &bank;
    return nullptr;
}

Bank* PresetMenu::holderOf(const std::string& presetUuid)
{
    return const_cast<Bank*>(std::as_const(*this).holderOf(presetUuid));
}

const Preset* PresetMenu::presetOf(const std::string& uuid) const
{
    const Bank* bank = holderOf(uuid);
    return bank != nullptr ? &bank->presets.at(uuid) : nullptr;
}

Preset* PresetMenu::presetOf(const std::string& uuid)
{
    return const_cast<Preset*>(std::as_const(*this).presetOf(uuid));
}

Preset* PresetMenu::findPreset(const std::string& uuid)
{
    const Lock guard = lock();
    Preset* preset = presetOf(uuid);
    if (preset == nullptr)
        presetLogger.info("cannot find preset: {}", uuid);
    return preset;
}

Bank* PresetMenu::getOwnerBank(const std::string& presetUuid)
{
    const Lock guard = lock();
    Bank* bank = holderOf(presetUuid);
    if (bank == nullptr)
        presetLogger.info("cannot find owner bank for preset: {}", presetUuid);
    return bank;
}

Bank* PresetMenu::getNextBankOf(const std::string& bankUuid)
{
    const Lock guard = lock();
    if (bankOrder.empty()) {
        presetLogger.info("cannot get next bank from empty manager");
        return nullptr;
    }
    if (getBank(bankUuid) == nullptr)
        return nullptr;
    // With the order A, B, C, the bank after B is C and the one after C is A; a single bank is
    // followed by itself.
    const auto it = std::find(bankOrder.begin(), bankOrder.end(), bankUuid);
    // A bank out of the order goes on with the first one.
    if (it == bankOrder.end() || std::next(it) == bankOrder.end())
        return &banks.at(bankOrder.front());
    return &banks.at(*std::next(it));
}

bool PresetMenu::holdsPreset(const std::string& uuid) const
{
    const Lock guard = lock();
    return holderOf(uuid) != nullptr;
}

// Compares the uuid as given, so the text must already have the form of the map keys. A repeated
// or unknown uuid gives false and leaves bank.json alone; a new favorite goes last.
bool PresetMenu::addPresetToFavorite(const std::string& uuid)
{
    const Lock guard = lock();
    if (std::any_of(favorites.begin(), favorites.end(), [&](const auto& favorite) { return favorite.first == uuid; }))
        return false;
    Preset* preset = presetOf(uuid);
    if (preset == nullptr)
        return false;
    favorites.emplace_back(uuid, preset);
    return saveMeta();
}

bool PresetMenu::removePresetFromFavorite(const std::string& uuid)
{
    const Lock guard = lock();
    const auto found =
        std::find_if(favorites.begin(), favorites.end(), [&](const auto& favorite) { return favorite.first == uuid; });
    if (found == favorites.end())
        return false;
    favorites.erase(found);
    return saveMeta();
}

bool PresetMenu::moveFavorite(long long from, long long to)
{
    const Lock guard = lock();
    const auto count = static_cast<long long>(favorites.size());
    if (from < 0 || to < 0 || from >= count || to >= count || from == to)
        return false;
    // The index to is the place after the move, and the entries between slide by one. With A, B,
    // C, D, moving 0 to 2 gives B, C, A, D, and moving 3 to 1 gives A, D, B, C.
    const auto first = favorites.begin();
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    return saveMeta();
}

Preset* PresetMenu::movePreset(Bank& source, std::size_t fromIndex, Bank& target, std::size_t toIndex)
{
    const Lock guard = lock();
    // The uuid and whether it is current are noted before the move, since afterwards the index and
    // currentPreset may no longer lead to this preset.
    const std::string uuid = fromIndex < source.presetOrder.size() ? source.presetOrder[fromIndex] : std::string();
    const bool current = currentPreset != nullptr && currentPreset->uuid == uuid;
    Preset* moved = target.takePresetFrom(fromIndex, source, toIndex);
    if (moved == nullptr)
        return nullptr;
    if (current)
        currentPreset = moved;
    // Favorites are matched by uuid, because their old pointers must not be followed any more.
    for (auto& favorite : favorites)
        if (favorite.first == uuid)
            favorite.second = moved;
    return moved;
}

bool PresetMenu::forgetRemoved()
{
    const Lock guard = lock();
    // Compares addresses only: currentPreset may point to a preset that is already destroyed and
    // must not be dereferenced here. Null matches no preset and stays null.
    const bool currentHeld = std::any_of(banks.begin(), banks.end(), [&](const auto& bank) {
        return std::any_of(bank.second.presets.begin(), bank.second.presets.end(),
                           [&](const auto& preset) { return &preset.second == currentPreset; });
    });
    if (!currentHeld)
        currentPreset = nullptr;
    const auto before = favorites.size();
    std::erase_if(favorites, [&](const auto& favorite) { return !holdsPreset(favorite.first); });
    // Reports the favorites alone, since the current preset is not part of bank.json and needs no
    // write.
    return favorites.size() != before;
}

bool PresetMenu::saveMeta() const
{
    const Lock guard = lock();
    Json::Value list(Json::arrayValue);
    // Each uuid in bankOrder must have an entry in banks, or at throws. Banks out of the order are
    // not written. display_order is just the position; load goes by the order of the array and
    // does not read it.
    for (std::size_t n = 0; n < bankOrder.size(); ++n) {
        const Bank& bank = banks.at(bankOrder[n]);
        Json::Value entry(Json::objectValue);
        entry["bank_uuid"] = bank.uuid;
        entry["bank_name"] = bank.name;
        entry["display_order"] = static_cast<Json::UInt>(n);
        entry["bank_type"] = typeText(bank.type);
        entry["is_cloud"] = bank.isCloud;
        entry["user_id"] = bank.userId;
        if (!bank.cloudId.empty()) {
            entry["cloud_id"] = bank.cloudId;
            entry["sync_time"] = bank.syncTime;
        }
        list.append(entry);
    }
    Json::Value favoriteList(Json::arrayValue);
    for (const auto& favorite : favorites)
        favoriteList.append(favorite.first);
    Json::Value doc(Json::objectValue);
    doc["LiveBanks"] = list;
    doc["Favorites"] = favoriteList;
    return preset_utils::saveAsJson(doc, getPath(false) / "bank.json");
}

// ----------------------------------------------------------- factory banks

bool PresetMenu::importBundleBanksToDoc(const std::optional<std::vector<std::string>>& bankIds)
{
    const Lock guard = lock();
    // A failed bank or preset clears this and the loops go on, so false can mean a partial import.
    bool whole = true;
    // The work is done on two separate libraries, so the banks and pointers of this one stay as
    // they are; it can pick up the new banks at a later load, from the newer bank.json.
    PresetMenu factory(m_roots);
    PresetMenu user(m_roots);
    factory.load(true);
    user.load(false);
    for (const std::string& uuid : factory.bankOrder) {
        const Bank& bank = factory.banks.at(uuid);
        if (bank.type != Bank::Type::factory)
            continue;
        // Without a list no bank is filtered out here; an empty list lets none through.
        if (bankIds && std::find(bankIds->begin(), bankIds->end(), uuid) == bankIds->end())
            continue;
        // Fresh uuids keep a second import from clashing with the first: it adds another copy.
        const std::string newBank = getUUID();
        if (!user.createBank(Bank::Type::factory, newBank, bank.name, bank.userId, bank.isCloud, bank.cloudId)) {
            presetLogger.error("Failed to create bank: {}", newBank);
            whole = false;
            continue;
        }
        Bank& copy = user.banks.at(newBank);
        for (const std::string& presetUuid : bank.presetOrder) {
            const Preset& preset = bank.presets.at(presetUuid);
            const std::string newPreset = getUUID();
            if (!copy.createPreset(newPreset, preset.name)) {
                presetLogger.error("Failed to create preset: {}", newPreset);
                whole = false;
                continue;
            }
            std::error_code ec;
            // Brings the factory files over, meta.json included, in place of files of the same
            // name in the new folder; links are passed over.
            fs::copy(preset.getPath(true), copy.presets.at(newPreset).getPath(false),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing
                         | fs::copy_options::skip_symlinks,
                     ec);
            whole = whole && !ec;
        }
    }
    return whole;
}

const PresetMenu::VersionInfo& PresetMenu::getVersionInfo()
{
    // Read once, at the first call, and kept even when reading failed, so later changes to
    // version.json go unseen while the program runs. The path comes from the installed roots, not
    // from m_roots.
    static const VersionInfo info = readVersionInfo(PresetRoots::installed().factory / "version.json");
    return info;
}

PresetMenu::VersionInfo PresetMenu::readVersionInfo(const fs::path& file)
{
    std::string error;
    // A returned error and a thrown one meet in the same log line and give empty versions.
    try {
        auto synced = FileSynced<VersionInfo, JsonFileHandler>::fromFile(file);
        if (!synced.hasError())
            return synced.value().value;
        error = synced.error();
    } catch (const std::exception& e) {
        error = e.what();
    }
    presetLogger.error("Failed to load version info from {}: {}", file.string(), error);
    return {};
}

// ---------------------------------------------------- the live model's view

std::optional<PresetRef> PresetMenu::getCurrentPreset() const
{
    const Lock guard = lock();
    if (currentPreset == nullptr) {
        presetLogger.debug("current preset has not been set");
        return std::nullopt;
    }
    return currentPreset->ref();
}

void PresetMenu::setCurrentPreset(const std::string& uuid)
{
    const Lock guard = lock();
    // An empty text clears the choice, and so does a uuid that no bank holds, because findPreset
    // then gives null.
    currentPreset = uuid.empty() ? nullptr : findPreset(uuidFromText(uuid));
}

std::optional<PresetRef> PresetMenu::getPreset(const std::string& uuid) const
{
    const Lock guard = lock();
    const Preset* preset = presetOf(uuidFromText(uuid));
    if (preset == nullptr) {
        presetLogger.info("cannot find preset: {}", uuidFromText(uuid));
        return std::nullopt;
    }
    return preset->ref();
}

fs::path PresetMenu::getPresetFile(const std::string& uuid, PresetFileType kind, bool factory) const
{
    const Lock guard = lock();
    const Preset* preset = presetOf(uuidFromText(uuid));
    return preset != nullptr ? preset->getFile(kind, factory) : fs::path();
}

void PresetMenu::reloadPresetMeta(const std::string& uuid)
{
    const Lock guard = lock();
    if (Preset* preset = presetOf(uuidFromText(uuid)))
        preset->load(false);
}

std::vector<std::string> PresetMenu::bankUuids() const
{
    const Lock guard = lock();
    return bankOrder;
}

bool PresetMenu::hasBank(const std::string& bankUuid) const
{
    const Lock guard = lock();
    const std::string uuid = uuidFromText(bankUuid);
    return uuid != nilUuid() && banks.count(uuid) != 0;
}

// An unknown bank gives the same empty list as a bank without presets.
std::vector<std::string> PresetMenu::presetNamesOfBank(const std::string& bankUuid) const
{
    const Lock guard = lock();
    std::vector<std::string> names;
    const auto it = banks.find(uuidFromText(bankUuid));
    if (it != banks.end())
        for (const std::string& uuid : it->second.presetOrder)
            names.push_back(it->second.presets.at(uuid).name);
    return names;
}

bool PresetMenu::createPreset(const std::string& bankUuid, const std::string& uuid, const std::string& name)
{
    const Lock guard = lock();
    Bank* bank = getBank(uuidFromText(bankUuid));
    return bank != nullptr && bank->createPreset(uuidFromText(uuid), name);
}

bool PresetMenu::deletePreset(const std::string& bankUuid, const std::string& uuidText)
{
    const Lock guard = lock();
    Bank* bank = getBank(uuidFromText(bankUuid));
    const std::string uuid = uuidFromText(uuidText);
    if (bank == nullptr)
        return false;
    const bool removed = bank->removePreset(uuid);
    // Runs whatever removePreset returned, so a preset gone from the map leaves no pointer behind;
    // bank.json is rewritten here only when a favorite was dropped.
    if (forgetRemoved())
        saveMeta();
    return removed;
}

std::unique_ptr<PresetLibrary> PresetMenu::loadFactoryLibrary() const
{
    // A separate library keeps the banks and the current preset of this one untouched while the
    // factory root is read.
    auto factory = std::make_unique<PresetMenu>(m_roots);
    if (!factory->load(true))
        return nullptr;
    return factory;
}

} // namespace qv
