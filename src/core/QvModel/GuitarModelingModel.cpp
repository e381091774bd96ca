#include "core/QvModel/GuitarModelingModel.h"

#include <vector>

using Names = GuitarModelingMgr::PropertyNames;

Json::Value GuitarModelingModel::serializeParams() const
{
    Json::Value params(Json::arrayValue);
    qv::tarn::IBlock* block = core();
    if (block == nullptr)
        return params;
    for (int i = 0; i < block->paramCount(); ++i) {
        Json::Value param;
        param[Names::PARAM_ID] = i;
        param[Names::PARAM_VALUE] = static_cast<double>(block->paramValue(i));
        params.append(param);
    }
    return params;
}

bool GuitarModelingModel::LoadTempPreset(const Json::Value& data)
{
    if (data.isNull())
        return false;
    const std::string instrument = data[Names::INSTRUMENT_UUID].asString();
    const int pickup = data[Names::PRESET_PICKUP_TYPE].asInt();
    for (const Json::Value& param : data[Names::PRESET_PARAM_ROOT_NAME])
        setParamValueTo(param[Names::PARAM_VALUE].asFloat(), param[Names::PARAM_ID].asInt());

    const auto [found, profile] = m_manager.GetProfilingData(instrument, pickup);
    if (!found)
        return false;
    std::vector<float> response;
    response.reserve(profile.size());
    for (const Json::Value& x : profile)
        response.push_back(x.asFloat());
    const int slot = pickup < 3 ? pickup : pickup - 3;
    qv::tarn::IBlock* block = core();
    // A block that refuses the response (a wrong size or slot) fails the load.
    return block != nullptr
           && block->setBinaryData(slot, response.data(), static_cast<int>(response.size() * sizeof(float)));
}

void GuitarModelingModel::deserializeJson(const Json::Value& json)
{
    if (!json.isMember("currentPresetId") || json["currentPresetId"].isNull())
        return;
    if (json["currentPresetId"].isString())
        m_manager.currentPresetId = json["currentPresetId"].asString();
    const Json::Value& data = json["currentPresetData"];
    const bool accepted = m_manager.SetTempPresetInfo(m_manager.currentPresetId, data[Names::INSTRUMENT_UUID].asString(),
                                                      data[Names::PRESET_PICKUP_TYPE].asInt(),
                                                      data[Names::PRESET_PARAM_ROOT_NAME]);
    if (!accepted) {
        m_manager.InitTempPresetInfo(serializeParams());
        return;
    }
    if (!LoadTempPreset(data))
        return;
    // Parameter 0 once more, after the response: the block's correction
    // follows it.
    for (const Json::Value& param : data[Names::PRESET_PARAM_ROOT_NAME])
        if (param[Names::PARAM_ID].asInt() == 0) {
            if (qv::tarn::IBlock* block = core())
                block->setParam(0, param[Names::PARAM_VALUE].asFloat());
            break;
        }
}

Json::Value GuitarModelingModel::serializeToJson() const
{
    Json::Value json;
    json["currentPresetId"] = m_manager.currentPresetId;
    Json::Value data = m_manager.tempPresetData;
    data[Names::PRESET_PARAM_ROOT_NAME] = serializeParams();
    json["currentPresetData"] = data;
    return json;
}
