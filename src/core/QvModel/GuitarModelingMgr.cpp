/*
 * Keeps the three lists consistent with each other and holds the temporary preset and current
 * preset id beside them. Operations take the recursive lock, find items through the lists, edit
 * them in place and then have the list write its file. Profiling data lives in two places, the
 * values in the profiling list and the slot ids in the instrument list, so adding or deleting a
 * slot may write both files. The lists must be loaded before the temporary preset can be
 * initialised from them.
 */
#include "core/QvModel/GuitarModelingMgr.h"

#include "base/Log.h"

namespace {

using Names = GuitarModelingMgr::PropertyNames;
using guitar_modeling::member;
using guitar_modeling::textOf;

const qv::log::Logger presetLogger{"preset"};

// A member that must hold an array: any other value becomes an empty one.
Json::Value& arrayMember(Json::Value& item, const char* key)
{
    // Indexing a non-const value adds a missing key as null, which the test below then turns into
    // an empty array, so the caller can append at once.
    Json::Value& value = item[key];
    if (!value.isArray())
        value = Json::Value(Json::arrayValue);
    return value;
}

} // namespace

int GuitarModelingMgr::pickupPosition(const std::string& name)
{
    // The table index is the position, so "bridge" gives 2. The match is exact: "Neck" gives -1.
    for (int p = 0; p < 3; ++p)
        if (name == kPickupMappingTable[p])
            return p;
    return -1;
}

GuitarModelingMgr::GuitarModelingMgr()
{
    // Only names are set here and the disk is not touched. They must be in place before a load,
    // because a list without a file name has no path.
    m_instrumentList.setFileName("InstrumentList.json");
    m_instrumentList.setRootKey(Names::INSTRUMENT_LIST_ROOT_NAME);
    m_profilingList.setFileName("ProfilingList.json");
    m_profilingList.setRootKey(Names::INSTRUMENT_PROFILING_DATA_LIST_ROOT_NAME);
    m_presetList.setFileName("PresetList.json");
    m_presetList.setRootKey(Names::PRESET_FILE_LIST_ROOT_NAME);
}

std::array<GuitarModelingFileSystem*, 3> GuitarModelingMgr::lists()
{
    return {&m_instrumentList, &m_profilingList, &m_presetList};
}

void GuitarModelingMgr::loadFromFileSystem()
{
    auto guard = lock();
    // Results are not checked: a list whose file is missing stays as it is and the others still
    // load. Loading appends, so a second call would double the items.
    for (GuitarModelingFileSystem* list : lists())
        list->loadFromFileSystem();
}

void GuitarModelingMgr::reloadChangedLists()
{
    // A reload discards the old items, so a pointer obtained from find() earlier must not be used
    // afterwards. A caller that holds lock() keeps other threads from reloading in the middle of
    // its work.
    auto guard = lock();
    for (GuitarModelingFileSystem* list : lists())
        if (!list->validateFileSystemTimeStamp())
            list->reloadFromFileSystem();
}

void GuitarModelingMgr::setFolder(const std::filesystem::path& folder)
{
    auto guard = lock();
    // Only the path changes; items and recorded times stay until the next load or write.
    for (GuitarModelingFileSystem* list : lists())
        list->setFolder(folder);
}

bool GuitarModelingMgr::AddProfilingData(const std::string& instrumentId, int id, const Json::Value& value)
{
    auto guard = lock();
    Json::Value* item = m_profilingList.find(Names::INSTRUMENT_UUID, instrumentId);
    if (item == nullptr)
        return true;
    // An existing slot keeps its place in the array and only its value is replaced; otherwise a
    // new entry goes at the end.
    if (const int slot = guitar_modeling::slotIndexOf(*item, id); slot >= 0) {
        (*item)[Names::INSTRUMENT_PROFILING_BINARY_PARAM_NAME][slot][Names::INSTRUMENT_PROFILING_PARAM_VALUE_ID] = value;
    } else {
        Json::Value entry(Json::objectValue);
        entry[Names::INSTRUMENT_PROFILING_PARAM_DATA_ID] = id;
        entry[Names::INSTRUMENT_PROFILING_PARAM_VALUE_ID] = value;
        arrayMember(*item, Names::INSTRUMENT_PROFILING_BINARY_PARAM_NAME).append(entry);
    }
    bool written = m_profilingList.updateListToFileSystem();
    // A negative id is stored with the profiling data but never noted in the instrument's list.
    if (id < 0)
        return written;
    if (Json::Value* instrument = m_instrumentList.find(Names::INSTRUMENT_UUID, instrumentId)) {
        // The slot is noted again even when the list already holds it.
        arrayMember(*instrument, Names::INSTRUMENT_PROFILING_LIST).append(id);
        // The write stands on the left of && so that it runs even when the profiling file failed;
        // the result is still false then.
        written = m_instrumentList.updateListToFileSystem() && written;
    }
    return written;
}

bool GuitarModelingMgr::GetProfilingData(const std::string& instrumentId, int id, Json::Value& out)
{
    if (instrumentId.empty())
        return false;
    auto guard = lock();
    out = m_profilingList.GetProfilingData(instrumentId, id);
    // A slot whose stored value is null therefore reads the same as no slot.
    return !out.isNull();
}

bool GuitarModelingMgr::DeleteProfilingData(const std::string& instrumentId, int id)
{
    auto guard = lock();
    bool removed = false;
    // Walks all instruments instead of using find(), which stops at the first match. The empty id
    // is excluded because textOf gives "" for an instrument without an id, which would otherwise
    // match.
    for (int i = 0; !instrumentId.empty() && i < m_instrumentList.size(); ++i) {
        Json::Value& instrument = m_instrumentList.at(i);
        if (textOf(member(instrument, Names::INSTRUMENT_UUID)) != instrumentId)
            continue;
        if (!member(instrument, Names::INSTRUMENT_PROFILING_LIST).isArray())
            continue;
        Json::Value& slots = instrument[Names::INSTRUMENT_PROFILING_LIST];
        // Takes out one occurrence per instrument, while adding a slot again appends its id again:
        // deleting 2 from [0, 2, 2] leaves [0, 2].
        for (Json::ArrayIndex k = 0; k < slots.size(); ++k)
            if (guitar_modeling::isInteger(slots[k], id)) {
                slots.removeIndex(k, nullptr);
                removed = true;
                break;
            }
    }
    const bool written = !removed || m_instrumentList.updateListToFileSystem();
    // The profiling removal comes first in the && so that it is carried out even when the
    // instrument file could not be written.
    return m_profilingList.RemoveProfilingData(instrumentId, id) && written;
}

bool GuitarModelingMgr::SetTempPresetInfo(const std::string& presetId, const std::string& instrumentId, int pickupType,
                                          const Json::Value& param)
{
    if (instrumentId.empty())
        return false;
    // InitTempPresetInfo calls this with the lock already held, which works only because the mutex
    // is recursive.
    auto guard = lock();
    // The first assignment turns the null value into an object, and from then on
    // InitTempPresetInfo leaves it alone.
    m_tempPresetInfo[Names::PRESET_UUID] = presetId;
    m_tempPresetInfo[Names::INSTRUMENT_UUID] = instrumentId;
    m_tempPresetInfo[Names::PRESET_PICKUP_TYPE] = pickupType;
    m_tempPresetInfo[Names::PRESET_PARAM_ROOT_NAME] = param;
    return true;
}

void GuitarModelingMgr::InitTempPresetInfo(const Json::Value& params)
{
    auto guard = lock();
    if (m_instrumentList.empty() || m_profilingList.empty() || !m_tempPresetInfo.isNull())
        return;
    const Json::Value& instrument = m_instrumentList.at(0);
    const std::string instrumentId = textOf(member(instrument, Names::INSTRUMENT_UUID));
    const Json::Value& slots = member(instrument, Names::INSTRUMENT_PROFILING_LIST);
    // [2, 0] gives 2, while an empty list or a first entry that is no number gives 0.
    const int pickup = slots.isArray() && !slots.empty() ? guitar_modeling::intOf(slots[0]).value_or(0) : 0;

    // The instrument's last preset in list order.
    std::string presetId;
    Json::Value presetParams;
    // There is no break, so a later match replaces an earlier one, including its id: if the last
    // match has no "presetId", presetId ends up empty and the branch below uses params.
    for (int i = 0; i < m_presetList.size(); ++i) {
        const Json::Value& preset = m_presetList.at(i);
        if (textOf(member(preset, Names::INSTRUMENT_UUID)) == instrumentId) {
            presetId = textOf(member(preset, Names::PRESET_UUID));
            presetParams = member(preset, Names::PRESET_PARAM_ROOT_NAME);
        }
    }
    // An instrument without an id leaves the temporary preset null, as SetTempPresetInfo refuses
    // an empty one in either branch.
    if (!presetId.empty())
        SetTempPresetInfo(presetId, instrumentId, pickup, presetParams);
    else
        SetTempPresetInfo("", instrumentId, pickup, params);
}

Json::Value GuitarModelingMgr::GetInstrumentList()
{
    auto guard = lock();
    // Serialising copies the items, so the result can be used after the lock is released and
    // changing it does not touch the list.
    Json::Value list = m_instrumentList.serializedToJson()[Names::INSTRUMENT_LIST_ROOT_NAME];
    presetLogger.debug("GuitarModelingMgr::GetInstrumentList= {}", list.toStyledString());
    return list;
}

Json::Value GuitarModelingMgr::GetPresetList()
{
    auto guard = lock();
    // The key has to be the root key given to this list in the constructor, or the result would be
    // null.
    Json::Value list = m_presetList.serializedToJson()[Names::PRESET_FILE_LIST_ROOT_NAME];
    presetLogger.debug("GuitarModelingMgr::GetPresetList= {}", list.toStyledString());
    return list;
}

Json::Value GuitarModelingMgr::tempPresetInfo() const
{
    auto guard = lock();
    return m_tempPresetInfo;
}

std::string GuitarModelingMgr::currentPresetId() const
{
    auto guard = lock();
    return m_currentPresetId;
}

void GuitarModelingMgr::setCurrentPresetId(const std::string& id)
{
    auto guard = lock();
    // Only the held id changes: it is not checked against the preset list, and the temporary
    // preset and the files stay as they are.
    m_currentPresetId = id;
}
