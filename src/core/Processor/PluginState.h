#pragma once

// Reading the plug-in state the host keeps in its project (one JSON
// document), apart from the processor that applies it. A member of an
// unexpected type is skipped; the rest still applies.
#include <json/value.h>
#include <nlohmann/json.hpp>

#include <optional>

namespace pluginstate {

// The host's bytes: the document ends at its first NUL. False (state left
// alone) for no data or text that is not JSON.
bool parse(const void* data, int sizeInBytes, Json::Value& state);

struct Document {
    std::optional<bool> muted;                // "appMuteState"
    int presetViewType = 0;                   // "m_preset_view_type", 0 unless an int
    std::optional<int> monoStereoStatus;      // "MonoStereo" and "MonoChannel": 0, 1 or 2
    Json::Value appModel;                     // "appModel", null when absent
    std::optional<nlohmann::json> bpm;        // "bpm", when present (null when it does not convert)
    std::optional<int> windowWidth;           // "windowWidth" when an int
    std::optional<int> windowHeight;          // set whenever "windowWidth" is present: the int or 0
    std::optional<int> inputMode;             // "inputMixingMode": true is mode 0, false mode 1
    Json::Value frontendInstanceData;         // "frontendInstanceData", null when absent
};

Document read(const Json::Value& state);

// jsoncpp to nlohmann through compact text; null when it does not convert.
nlohmann::json toNlohmann(const Json::Value& value);
Json::Value toJsoncpp(const nlohmann::json& value);

} // namespace pluginstate
