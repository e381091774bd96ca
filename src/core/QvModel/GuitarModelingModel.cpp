/*
 * Carries the temporary guitar-modelling preset between JSON, the manager and the engine's block.
 * On restore, the manager takes the preset information first, then the parameters go to the block,
 * then the measured response found for the instrument and pickup. On save, the manager's preset
 * information is combined with parameter values read from the block at that moment. The block may
 * be absent, so core() is tested for null before its use here.
 */
#include "core/QvModel/GuitarModelingModel.h"

#include <vector>

using Names = GuitarModelingMgr::PropertyNames;
using guitar_modeling::intOf;
using guitar_modeling::member;
using guitar_modeling::textOf;

Json::Value GuitarModelingModel::serializeParams() const
{
    // Created as an array so that a missing block or one without parameters gives [] and not null.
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

void GuitarModelingModel::applyParams(const Json::Value& params)
{
    if (!params.isArray())
        return;
    for (const Json::Value& param : params) {
        // The index is optional: an entry whose id is no integer is skipped, while an index of 0
        // still passes because the test is for presence.
        const auto index = intOf(member(param, Names::PARAM_ID));
        const Json::Value& value = member(param, Names::PARAM_VALUE);
        if (index && value.isNumeric())
            setParamValueTo(value.asFloat(), *index);
    }
}

bool GuitarModelingModel::loadResponse(int slot, const Json::Value& response)
{
    qv::tarn::IBlock* block = core();
    if (block == nullptr || !response.isArray())
        return false;
    // The numbers are collected in full before the block is touched, so one non-numeric entry
    // rejects the response and leaves the block's current one in place.
    std::vector<float> magnitudes;
    magnitudes.reserve(response.size());
    for (const Json::Value& x : response) {
        if (!x.isNumeric())
            return false;
        magnitudes.push_back(x.asFloat());
    }
    // Slot 4 gives position 1, the same pickup as slot 1. The size passed on is in bytes, not in
    // numbers.
    const int position = slot < 3 ? slot : slot - 3;
    // The block refuses a response of the wrong size or for no pickup.
    return block->setBinaryData(position, magnitudes.data(), static_cast<int>(magnitudes.size() * sizeof(float)));
}

bool GuitarModelingModel::LoadTempPreset(const Json::Value& data)
{
    if (!data.isObject())
        return false;
    const std::string instrument = textOf(member(data, Names::INSTRUMENT_UUID));
    const int pickup = intOf(member(data, Names::PRESET_PICKUP_TYPE)).value_or(0);
    applyParams(member(data, Names::PRESET_PARAM_ROOT_NAME));
    Json::Value profile;
    return m_manager.GetProfilingData(instrument, pickup, profile) && loadResponse(pickup, profile);
}

void GuitarModelingModel::deserializeJson(const Json::Value& json)
{
    const Json::Value& id = member(json, "currentPresetId");
    if (id.isNull())
        return;
    if (id.isString())
        m_manager.setCurrentPresetId(id.asString());
    const Json::Value& data = member(json, "currentPresetData");
    const Json::Value& params = member(data, Names::PRESET_PARAM_ROOT_NAME);
    const bool accepted = m_manager.SetTempPresetInfo(m_manager.currentPresetId(),
                                                      textOf(member(data, Names::INSTRUMENT_UUID)),
                                                      intOf(member(data, Names::PRESET_PICKUP_TYPE)).value_or(0), params);
    // When the manager refuses the stored preset, its temporary preset is started afresh from the
    // parameters the block has now, and the block is left alone.
    if (!accepted) {
        m_manager.InitTempPresetInfo(serializeParams());
        return;
    }
    if (!LoadTempPreset(data) || !params.isArray())
        return;
    // Parameter 0 once more, after the response: the block's correction
    // follows it.
    for (const Json::Value& param : params)
        if (intOf(member(param, Names::PARAM_ID)) == 0 && member(param, Names::PARAM_VALUE).isNumeric()) {
            if (qv::tarn::IBlock* block = core())
                block->setParam(0, param[Names::PARAM_VALUE].asFloat());
            break;
        }
}

Json::Value GuitarModelingModel::serializeToJson() const
{
    Json::Value json;
    json["currentPresetId"] = m_manager.currentPresetId();
    // Works on a copy of the manager's preset, so the live parameter values replace the kept ones
    // in the output only.
    Json::Value data = m_manager.tempPresetInfo();
    data[Names::PRESET_PARAM_ROOT_NAME] = serializeParams();
    json["currentPresetData"] = data;
    return json;
}
