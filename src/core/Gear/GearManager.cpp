/*
 * Loads the amplifier presets and, for each gear type, an encrypted gear list and a JSON property
 * file, then answers property reads and writes against them. The constructor does all the loading;
 * a load that fails is logged and leaves that part empty without stopping the others. Within a
 * gear type the list comes first, because cleaning the properties and every later lookup ask it
 * which ids exist. Properties live in memory and are saved as a whole file; an empty
 * properties.path switches saving off while reads and sets go on working. The methods take no lock
 * themselves: the guard is the one around the object that instance() returns.
 */
#include "core/Gear/GearManager.h"

#include "core/Gear/GearListKey.h"
#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/ProductConstant.h"

#include <json/reader.h>

#include <memory>

namespace {

const qv::log::Logger fileIOLogger{"fileIO"};

// The same document as a jsoncpp value, through its compact text.
Json::Value toJsonCpp(const nlohmann::json& value)
{
    // The replace handler turns invalid UTF-8 into the replacement character, where dump would
    // otherwise throw.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    Json::Value converted;
    // On failure a fresh null value is returned, so a partly filled result never leaves this
    // function.
    if (!json::parseJsonText(text, converted))
        return Json::Value();
    return converted;
}

} // namespace

template <typename T>
GearManager::GearData<T>::GearData(const std::filesystem::path& listPath, const std::filesystem::path& propertyPath,
                                   const EncryptedFileHandler<List>& listHandler)
{
    // The order matters: removeUnknownProperties needs both the list and the properties, and saves
    // to the path that initGearProperties may have cleared.
    initGearList(listPath, listHandler);
    initGearProperties(propertyPath);
    removeUnknownProperties();
}

template <typename T>
void GearManager::GearData<T>::initGearList(const std::filesystem::path& path, const EncryptedFileHandler<List>& handler)
{
    auto loaded = decltype(gearList)::fromFile(path, handler);
    if (loaded.hasError()) {
        fileIOLogger.error("failed to load gear list - {}: {}", path.string(), loaded.error());
        gearList = {};
        // Tells a list that failed apart from one that is really empty. Without the flag,
        // removeUnknownProperties would drop every property and save the result.
        gearListLoaded = false;
        return;
    }
    gearList = std::move(loaded).value();
    gearListLoaded = true;
}

template <typename T>
void GearManager::GearData<T>::initGearProperties(const std::filesystem::path& path)
{
    using Handler = qv::JsonFileHandler<GearProperties<T>>;
    auto loaded = decltype(properties)::fromFile(path);
    if (loaded.hasValue()) {
        properties = std::move(loaded).value();
        // This cleaning is in memory only; the file changes when removeUnknownProperties or
        // setProperty next saves.
        auto& map = properties.value;
        for (auto gearIt = map.begin(); gearIt != map.end();) {
            auto& named = gearIt->second;
            // Unknown names and values of the wrong type go first. A gear holding isFavorite = 1
            // and x = true loses both, since 1 is not a boolean and x is not a property, and the
            // gear's own entry then goes because it is empty.
            std::erase_if(named, [](const auto& p) { return !gear::Gear<T>::isValidValue(p.first, p.second); });
            gearIt = named.empty() ? map.erase(gearIt) : std::next(gearIt);
        }
        return;
    }

    fileIOLogger.warn("failed to load gear properties - {}: {}", path.string(), loaded.error());
    // Starts empty but bound to the path, so that later saves have a destination.
    properties = decltype(properties)(path);
    if (path.empty())
        return;

    // Whatever the unreadable file held stays beside it rather than being
    // overwritten with an empty object.
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link also counts as existing and is
    // moved aside. When there is no file yet, the backup is skipped.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        auto backup = path;
        backup += ".bak";
        std::filesystem::rename(path, backup, ec);
        if (ec) {
            fileIOLogger.warn("failed to create gear properties file - {}", path.string());
            // With the path cleared, later saves are skipped, so the file that could not be moved
            // is not overwritten. Properties set from now on last only as long as the process.
            properties.path.clear();
            return;
        }
        fileIOLogger.warn("unreadable gear properties kept as {}", backup.string());
    }
    // The result of saveTo tests true on failure, here and in the other calls below.
    if (Handler::saveTo(properties.value, path)) {
        fileIOLogger.warn("failed to create gear properties file - {}", path.string());
        properties.path.clear();
    }
}

template <typename T>
void GearManager::GearData<T>::removeUnknownProperties()
{
    // Without its list nothing can be told known or unknown: the file stays
    // as it is until a start whose list loads.
    if (!gearListLoaded)
        return;
    std::erase_if(properties.value, [&](const auto& entry) { return !contains(entry.first); });
    if (properties.path.empty())
        return;
    // Saves even if no id was dropped, so the cleaning done by initGearProperties reaches the file
    // too.
    if (qv::JsonFileHandler<GearProperties<T>>::saveTo(properties.value, properties.path))
        fileIOLogger.error("failed to remove unknown properties in file");
}

// A stored value wins over the type's default: a listed id with no stored isFavorite yields false,
// and nothing is inserted by asking. An id missing from the list is reported before the name is
// looked at.
template <typename T>
qv::Result<nlohmann::json, GearManager::PropertyError> GearManager::GearData<T>::getProperty(const std::string& id,
                                                                                           const std::string& name) const
{
    if (!contains(id))
        return qv::ErrorResult(PropertyError::IdNotFound);
    if (const auto gearIt = properties.value.find(id); gearIt != properties.value.end())
        if (const auto it = gearIt->second.find(name); it != gearIt->second.end())
            return it->second;
    if (auto fallback = gear::Gear<T>::getPropertyDefault(name))
        return std::move(*fallback);
    return qv::ErrorResult(PropertyError::PropertyNotFound);
}

template <typename T>
qv::Result<void, GearManager::PropertyError> GearManager::GearData<T>::setProperty(const std::string& id,
                                                                                 const std::string& name,
                                                                                 nlohmann::json value)
{
    if (!contains(id))
        return qv::ErrorResult(PropertyError::IdNotFound);

    qv::Result<void, PropertyError> outcome;
    // The name is checked before the value because isValidValue is also false for an unknown name,
    // which would then be reported as InvalidValue. For isFavorite, the string "true" gives
    // InvalidValue while the boolean true is stored.
    if (!gear::Gear<T>::getPropertyDefault(name))
        outcome = qv::ErrorResult(PropertyError::PropertyNotFound);
    else if (!gear::Gear<T>::isValidValue(name, value))
        outcome = qv::ErrorResult(PropertyError::InvalidValue);
    else
        properties.value[id][name] = std::move(value);

    // Runs after a refused name or value as well, writing the unchanged map. A failed write is
    // only logged: the new value stays in memory and the outcome is still success.
    if (!properties.path.empty() && qv::JsonFileHandler<GearProperties<T>>::saveTo(properties.value, properties.path))
        fileIOLogger.error("failed to update property in file - gear ID: {}, property: {}", id, name);
    return outcome;
}

// The member templates are defined in this source file, so each gear type used elsewhere has to be
// instantiated here; a new type without its line fails to link.
template class GearManager::GearData<gear::Amp>;
template class GearManager::GearData<gear::Cab>;
template class GearManager::GearData<gear::Fx>;

GearManager::GearManager(const std::vector<std::filesystem::path>& ampPresetRoots, const GearFilePaths& gearLists,
                         const GearFilePaths& propertyFiles, const std::string& gearListKey)
{
    initAmpPresets(ampPresetRoots);
    ampData = GearData<gear::Amp>(gearLists.amp, propertyFiles.amp,
                                  EncryptedFileHandler<GearData<gear::Amp>::List>(gearListKey));
    cabData = GearData<gear::Cab>(gearLists.cab, propertyFiles.cab,
                                  EncryptedFileHandler<GearData<gear::Cab>::List>(gearListKey));
    fxData = GearData<gear::Fx>(gearLists.fx, propertyFiles.fx,
                                EncryptedFileHandler<GearData<gear::Fx>::List>(gearListKey));
}

void GearManager::initAmpPresets(const std::vector<std::filesystem::path>& roots)
{
    for (const auto& root : roots) {
        auto loaded = AmpPresets::fromFolder(root);
        if (loaded.hasValue()) {
            // The first root that loads hides the others entirely.
            ampPresets = std::move(loaded).value();
            return;
        }
        fileIOLogger.warn("failed to load file - {}: {}", root.string(), loaded.error());
    }
    // Reached when every root failed or none was given; ampPresets then stays as
    // default-constructed.
    fileIOLogger.warn("no valid path");
}

qv::Result<nlohmann::json, GearManager::PropertyError> GearManager::getAmpProperty(const std::string& id,
                                                                                 const std::string& name) const
{
    return ampData.getProperty(id, name);
}

qv::Result<nlohmann::json, GearManager::PropertyError> GearManager::getCabProperty(const std::string& id,
                                                                                 const std::string& name) const
{
    return cabData.getProperty(id, name);
}

qv::Result<nlohmann::json, GearManager::PropertyError> GearManager::getFxProperty(const std::string& id,
                                                                                const std::string& name) const
{
    return fxData.getProperty(id, name);
}

qv::Result<void, GearManager::PropertyError> GearManager::setAmpProperty(const std::string& id, const std::string& name,
                                                                       nlohmann::json value)
{
    return ampData.setProperty(id, name, std::move(value));
}

qv::Result<void, GearManager::PropertyError> GearManager::setCabProperty(const std::string& id, const std::string& name,
                                                                       nlohmann::json value)
{
    return cabData.setProperty(id, name, std::move(value));
}

qv::Result<void, GearManager::PropertyError> GearManager::setFxProperty(const std::string& id, const std::string& name,
                                                                      nlohmann::json value)
{
    return fxData.setProperty(id, name, std::move(value));
}

std::vector<std::string> GearManager::amplifierIds() const
{
    // The map sits two levels down: the synced file holds a versioned value, which holds the map.
    // It is unordered, so the ids come in no particular order.
    std::vector<std::string> ids;
    ids.reserve(ampData.gearList.value.value.size());
    for (const auto& [id, amp] : ampData.gearList.value.value)
        ids.push_back(id);
    return ids;
}

std::optional<GearManager::AmpPresetCopy> GearManager::copyAmpPreset(const std::string& id) const
{
    // The pointer is only borrowed from ampPresets, so the three documents are converted into new
    // values before returning.
    const AmpPreset* preset = ampPresets.find(id);
    if (preset == nullptr)
        return std::nullopt;
    return AmpPresetCopy{toJsonCpp(preset->cabParams.value), toJsonCpp(preset->data.value),
                         toJsonCpp(preset->layout.value)};
}

std::filesystem::path GearManager::gearListKeyPath()
{
    return product_constant::std_path::appData() / "gearlist.key";
}

// A key that cannot be read is not fatal: the manager is still built and its amplifier presets
// still load.
std::string GearManager::readGearListKey(const std::filesystem::path& keyFile)
{
    auto key = gearlist::readKeyFile(keyFile);
    if (key.hasValue())
        return std::move(key).value();
    fileIOLogger.warn("gear list key {} not used ({}): the gear lists stay empty", keyFile.string(), key.error());
    return {};
}

qv::MutexGuarded<GearManager>& GearManager::instance()
{
    // A local static is initialised once even with concurrent first callers; the others wait until
    // all the files have been loaded.
    static qv::MutexGuarded<GearManager> manager = [] {
        const auto& doc = product_constant::std_path::doc();
        const auto& resource = product_constant::std_path::resource();
        return qv::MutexGuarded<GearManager>(
            std::vector<std::filesystem::path>{doc / "FactoryLumoraAmps", resource / "FactoryLumoraAmps"},
            GearFilePaths{resource / "GearLists" / "AmpList", resource / "GearLists" / "CabList",
                          resource / "GearLists" / "FxList"},
            GearFilePaths{doc / "AmpProperties.json", doc / "CabProperties.json", doc / "FxProperties.json"},
            readGearListKey(gearListKeyPath()));
    }();
    return manager;
}
