#pragma once

// The guitar-modelling manager as the guitar-modelling model uses it: the
// current preset id, the temporary preset (which preset, instrument, pickup
// and parameter values the block plays) and the instrument, profiling and
// preset lists. The lists are held in memory here; reading and writing
// their files belongs to the guitar-modelling lists themselves.
#include <json/value.h>

#include <string>
#include <utility>

class GuitarModelingMgr {
public:
    // Keys inside the temporary preset and the lists.
    struct PropertyNames {
        static constexpr const char* PRESET_UUID = "presetId";
        static constexpr const char* INSTRUMENT_UUID = "instrumentId";
        static constexpr const char* PRESET_PICKUP_TYPE = "pickupType";
        static constexpr const char* PRESET_PARAM_ROOT_NAME = "param";
        static constexpr const char* PARAM_ID = "id";
        static constexpr const char* PARAM_VALUE = "value";
        static constexpr const char* INSTRUMENT_PROFILING_LIST = "profilingList";
        static constexpr const char* INSTRUMENT_PROFILING_BINARY_PARAM_NAME = "binaryParam";
    };

    // False (nothing stored) for an empty instrument id.
    bool SetTempPresetInfo(const std::string& presetId, const std::string& instrumentId, int pickupType,
                           const Json::Value& params);
    // At start, when nothing was restored: the first instrument, the first
    // slot of its profiling list (0 without one) and its last preset in the
    // preset list, or params without a preset. Needs instruments and
    // profiling data; does nothing once a temporary preset is held.
    void InitTempPresetInfo(const Json::Value& params);
    // The stored response of the instrument's pickup slot; not found for an
    // empty id or a missing slot.
    std::pair<bool, Json::Value> GetProfilingData(const std::string& instrumentId, int pickupType) const;

    std::string currentPresetId;
    Json::Value tempPresetData;
    Json::Value instrumentList{Json::arrayValue};
    Json::Value profilingList{Json::arrayValue};
    Json::Value presetList{Json::arrayValue};
};
