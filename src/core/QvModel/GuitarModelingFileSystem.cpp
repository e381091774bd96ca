/*
 * Reads and writes a list of JSON items as one file and looks items up by a text member. A load
 * copies the items out of the parsed document and records the file's time; a write sends the whole
 * list back and records the new time, which the time stamp check compares with the disk. A failed
 * parse sets a flag that the next write acts on before it replaces the file. The instrument and
 * profiling look-ups build on find() and on tolerant readers that treat a value of the wrong kind
 * as missing.
 */
#include "core/QvModel/GuitarModelingFileSystem.h"

#include "core/FileWrite.h"
#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/ProductConstant.h"
#include "core/QvModel/GuitarModelingMgr.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace fs = std::filesystem;
using Names = GuitarModelingMgr::PropertyNames;

namespace {

const qv::log::Logger presetLogger{"preset"};

} // namespace

namespace guitar_modeling {

const Json::Value& member(const Json::Value& item, const char* key)
{
    // Indexing a const value by key is an error in JsonCpp unless it is an object or null, hence
    // the test. The result refers into item or to the shared null, so it lasts only as long as
    // item is left unchanged.
    return item.isObject() ? item[key] : Json::Value::nullSingleton();
}

std::string textOf(const Json::Value& value)
{
    return value.isString() ? value.asString() : std::string();
}

std::optional<int> intOf(const Json::Value& value)
{
    if (!value.isNumeric())
        return std::nullopt;
    const double number = std::trunc(value.asDouble());
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too;
    // casting it or an out-of-range number to int would be undefined. 2147483647.9 passes, since
    // it was cut to 2147483647 first.
    if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(number);
}

bool isInteger(const Json::Value& value, int n)
{
    // Stricter than intOf: a value held as a real never matches, so 2.0 fails for n = 2 although
    // intOf reads it as 2. isInt() keeps asInt() from failing on integers too big for an int.
    return (value.type() == Json::intValue || value.type() == Json::uintValue) && value.isInt() && value.asInt() == n;
}

int slotIndexOf(const Json::Value& profilingItem, int n)
{
    const Json::Value& slots = member(profilingItem, Names::INSTRUMENT_PROFILING_BINARY_PARAM_NAME);
    if (!slots.isArray())
        return -1;
    // An id that intOf cannot read gives an empty optional, which equals no int, so such a slot is
    // passed over.
    for (Json::ArrayIndex i = 0; i < slots.size(); ++i)
        if (intOf(member(slots[i], Names::INSTRUMENT_PROFILING_PARAM_DATA_ID)) == n)
            return static_cast<int>(i);
    return -1;
}

} // namespace guitar_modeling

using guitar_modeling::member;
using guitar_modeling::textOf;

GuitarModelingFileSystem::GuitarModelingFileSystem()
{
    m_items.setOwnsElements(true);
}

fs::path GuitarModelingFileSystem::filePath() const
{
    if (m_fileName.empty())
        return {};
    const fs::path folder =
        m_folder.empty() ? product_constant::docModulePresetsPath() / Names::MODULE_PRESET_FOLDER_NAME : m_folder;
    return folder / m_fileName;
}

bool GuitarModelingFileSystem::loadFromFileSystem()
{
    const fs::path path = filePath();
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec))
        return false;
    Json::Value document;
    {
        // Exclusive rather than shared, because m_damaged and m_fileTimeMs change under it.
        std::unique_lock lock(m_fileLock);
        std::string errors;
        if (!json::readJsonFile(json::StyledFile{path}, document, &errors)) {
            presetLogger.error("{} {}", m_fileName, errors);
            m_damaged = true;
            return false;
        }
        m_damaged = false;
        m_fileTimeMs = qv::modificationTimeMs(path);
    }
    // The items are copied because document ends with this call. They are appended, so loading
    // twice without emptying the list doubles them.
    const Json::Value& root = member(document, m_rootKey.c_str());
    if (root.isArray() || root.isObject())
        for (const Json::Value& item : root)
            m_items.PushBack(new Json::Value(item));
    return true;
}

bool GuitarModelingFileSystem::reloadFromFileSystem()
{
    // The list is emptied before the file is looked for, so it stays empty when the file is gone.
    while (!empty())
        Remove(0);
    return loadFromFileSystem();
}

Json::Value GuitarModelingFileSystem::serializedToJson() const
{
    // Starting from an array makes an empty list come out as [] rather than null.
    Json::Value items(Json::arrayValue);
    for (const Json::Value* item : m_items.items())
        items.append(*item);
    Json::Value document(Json::objectValue);
    document[m_rootKey] = items;
    return document;
}

bool GuitarModelingFileSystem::validateFileSystemTimeStamp()
{
    std::shared_lock lock(m_fileLock);
    // Tests for equality, not for a newer time, so a file put back from an older copy also counts
    // as changed.
    return qv::modificationTimeMs(filePath()) == m_fileTimeMs;
}

bool GuitarModelingFileSystem::updateListToFileSystem()
{
    const fs::path path = filePath();
    std::unique_lock lock(m_fileLock);
    std::error_code ec;
    if (m_damaged && fs::is_regular_file(path, ec)) {
        // The user's damaged file is kept rather than overwritten.
        fs::path kept = path;
        // Appends to the whole name: "PresetList.json" becomes "PresetList.json.bad".
        kept += ".bad";
        fs::rename(path, kept, ec);
        if (ec) {
            presetLogger.error("cannot keep the damaged list file {} aside: {}", path.string(), ec.message());
            // m_damaged stays set here, so the next write tries again to move the file aside.
            return false;
        }
        presetLogger.warn("the damaged list file is kept as {}", kept.string());
    }
    m_damaged = false;
    const bool written = json::writeJsonToFile(serializedToJson(), json::StyledFile{path});
    // Recorded under the same lock as the write, so the list's own change is not taken for an
    // outside one.
    m_fileTimeMs = qv::modificationTimeMs(path);
    if (!written)
        presetLogger.error("failed to write the list file {}", path.string());
    return written;
}

int GuitarModelingFileSystem::indexOf(const char* key, const std::string& id) const
{
    // Without this test an empty id would match the first item that lacks the key, since textOf
    // gives "" for it.
    if (id.empty())
        return -1;
    const auto& items = m_items.items();
    for (size_t i = 0; i < items.size(); ++i)
        if (textOf(member(*items[i], key)) == id)
            return static_cast<int>(i);
    return -1;
}

Json::Value* GuitarModelingFileSystem::find(const char* key, const std::string& id)
{
    const int index = indexOf(key, id);
    // The pointer leads into the list's own item: edits through it reach the file only with
    // updateListToFileSystem(), and it must not be used once the item is removed.
    return index < 0 ? nullptr : &at(index);
}

std::string InstrumentList::GetNickName(const std::string& instrumentId)
{
    const Json::Value* instrument = find(Names::INSTRUMENT_UUID, instrumentId);
    return instrument == nullptr ? std::string() : textOf(member(*instrument, Names::INSTRUMENT_NICK_NAME));
}

Json::Value ProfilingList::GetProfilingData(const std::string& instrumentId, int id)
{
    const Json::Value* item = find(Names::INSTRUMENT_UUID, instrumentId);
    const int slot = item == nullptr ? -1 : guitar_modeling::slotIndexOf(*item, id);
    if (slot < 0)
        return Json::Value();
    // A slot index of 0 or more proves that "binaryParam" is an array and this entry an object, so
    // plain indexing is enough here.
    return (*item)[Names::INSTRUMENT_PROFILING_BINARY_PARAM_NAME][slot][Names::INSTRUMENT_PROFILING_PARAM_VALUE_ID];
}

bool ProfilingList::RemoveProfilingData(const std::string& instrumentId, int id)
{
    Json::Value* item = find(Names::INSTRUMENT_UUID, instrumentId);
    const int slot = item == nullptr ? -1 : guitar_modeling::slotIndexOf(*item, id);
    if (slot < 0)
        return true;
    (*item)[Names::INSTRUMENT_PROFILING_BINARY_PARAM_NAME].removeIndex(static_cast<Json::ArrayIndex>(slot), nullptr);
    return updateListToFileSystem();
}
