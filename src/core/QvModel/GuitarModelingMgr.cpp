#include "core/QvModel/GuitarModelingMgr.h"

namespace {

using Names = GuitarModelingMgr::PropertyNames;

std::string textOf(const Json::Value& value)
{
    return value.isString() ? value.asString() : std::string();
}

const Json::Value& member(const Json::Value& item, const char* key)
{
    return item.isObject() ? item[key] : Json::Value::nullSingleton();
}

} // namespace

bool GuitarModelingMgr::SetTempPresetInfo(const std::string& presetId, const std::string& instrumentId, int pickupType,
                                          const Json::Value& params)
{
    if (instrumentId.empty())
        return false;
    tempPresetData[Names::PRESET_UUID] = presetId;
    tempPresetData[Names::INSTRUMENT_UUID] = instrumentId;
    tempPresetData[Names::PRESET_PICKUP_TYPE] = pickupType;
    tempPresetData[Names::PRESET_PARAM_ROOT_NAME] = params;
    return true;
}

void GuitarModelingMgr::InitTempPresetInfo(const Json::Value& params)
{
    if (instrumentList.empty() || profilingList.empty() || !tempPresetData.isNull())
        return;
    const Json::Value& instrument = instrumentList[0];
    const std::string instrumentId = textOf(member(instrument, Names::INSTRUMENT_UUID));
    const Json::Value& slots = member(instrument, Names::INSTRUMENT_PROFILING_LIST);
    const int pickup = slots.isArray() && !slots.empty() && slots[0].isInt() ? slots[0].asInt() : 0;

    std::string presetId;
    Json::Value presetParams;
    bool found = false;
    for (const Json::Value& preset : presetList)
        if (textOf(member(preset, Names::INSTRUMENT_UUID)) == instrumentId) {
            presetId = textOf(member(preset, Names::PRESET_UUID));
            presetParams = member(preset, Names::PRESET_PARAM_ROOT_NAME);
            found = true;
        }
    if (found && !presetId.empty())
        SetTempPresetInfo(presetId, instrumentId, pickup, presetParams);
    else
        SetTempPresetInfo("", instrumentId, pickup, params);
}

std::pair<bool, Json::Value> GuitarModelingMgr::GetProfilingData(const std::string& instrumentId, int pickupType) const
{
    if (instrumentId.empty())
        return {false, Json::Value()};
    for (const Json::Value& item : profilingList) {
        if (textOf(member(item, Names::INSTRUMENT_UUID)) != instrumentId)
            continue;
        // Only the instrument's first profiling item counts.
        const Json::Value& slots = member(item, Names::INSTRUMENT_PROFILING_BINARY_PARAM_NAME);
        if (slots.isArray())
            for (const Json::Value& slot : slots)
                if (member(slot, Names::PARAM_ID).isInt() && slot[Names::PARAM_ID].asInt() == pickupType) {
                    const Json::Value& value = slot[Names::PARAM_VALUE];
                    return {!value.isNull(), value};
                }
        break;
    }
    return {false, Json::Value()};
}
