/*
 * Overlays debug settings from a JSON file onto the current ones: readFrom parses the file and
 * apply takes over the known keys. A file that cannot be read changes nothing.
 */
#include "core/DebugModeManager.h"

#include "core/JsonFile.h"

namespace qv {

void DebugModeManager::readFrom(const std::filesystem::path& debugJson)
{
    Json::Value settings;
    if (json::readJsonFile(debugJson, settings))
        apply(settings);
}

void DebugModeManager::apply(const Json::Value& settings)
{
    if (!settings.isObject())
        return;
    // A missing key or a value of another type, such as 1 or "true", leaves the target as it was.
    const auto readBool = [&](const char* key, bool& target) {
        if (const Json::Value& v = settings[key]; v.isBool())
            target = v.asBool();
    };
    readBool("DEBUG_LOG_ENABLE", debugLogEnabled_);
    readBool("DEBUG_IPC_SERVER_ENABLE", ipcServerEnabled_);
    readBool("DEBUG_DEV_SETTINGS_ENABLE", devSettingsEnabled_);
    if (const Json::Value& v = settings["DEBUG_FE_INIT_URL"]; v.isString())
        frontendInitUrl_ = v.asString();
    if (const Json::Value& v = settings["DEBUG_DEV_RESOURCE_PATH"]; v.isString())
        devResourcePath_ = v.asString();
}

} // namespace qv
