/*
 * Fetches an amp preset by id and converts its two documents from the catalogue's nlohmann values
 * to the signal path's Json::Value, with plain strings as the bridge. The strings are copies, so
 * nothing returned points into the catalogue, and parsing can wait until its lock is released.
 */
#include "core/AudioSDKImpl/GearAmpPresetSource.h"

#include "core/Gear/GearManager.h"
#include "core/JsonFile.h"

#include <json/json.h>

#include <memory>
#include <sstream>

namespace {

std::string compact(const nlohmann::json& document)
{
    return document.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

const GearAmpPresetSource& GearAmpPresetSource::instance()
{
    static const GearAmpPresetSource source;
    return source;
}

std::optional<std::pair<std::string, std::string>> GearAmpPresetSource::documentTexts(const AmpPresets& presets,
                                                                                       const std::string& id)
{
    const AmpPreset* preset = presets.find(id);
    if (preset == nullptr)
        return std::nullopt;
    return std::pair{compact(preset->data.value), compact(preset->layout.value)};
}

std::optional<AmpPresetDocuments> GearAmpPresetSource::find(const std::string& id) const
{
    std::optional<std::pair<std::string, std::string>> texts;
    {
        // The guard lives only to the end of this block; the preset pointer used inside
        // documentTexts must not outlive it.
        auto catalogue = GearManager::instance().lock();
        texts = documentTexts(catalogue->ampPresets, id);
    }
    if (!texts)
        return std::nullopt;
    return AmpPresetDocuments{toSigPathJson(texts->first), toSigPathJson(texts->second)};
}

Json::Value toSigPathJson(const std::string& compactText)
{
    Json::Value value;
    // A text that fails to parse gives a null value, which TarnAmpModel::loadWithUUID then refuses
    // as an invalid resource.
    if (!json::parseJsonText(compactText, value))
        return Json::Value();
    return value;
}
