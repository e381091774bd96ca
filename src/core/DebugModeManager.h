#pragma once

// Developer switches from debug.json in the documents folder, read once per
// process by the one-time set-up and only read afterwards
// (Singleton<qv::DebugModeManager>::GetInstance()).
//
//   "DEBUG_LOG_ENABLE"          boolean  the log file takes DEBUG records
//   "DEBUG_IPC_SERVER_ENABLE"   boolean  kept; nothing acts on it
//   "DEBUG_DEV_SETTINGS_ENABLE" boolean  output scanned for NaN, page shown early, "isDebug"
//   "DEBUG_FE_INIT_URL"         string   the page is loaded from this URL when not empty
//   "DEBUG_DEV_RESOURCE_PATH"   string   replaces the resource folder
//
// A key whose value has another JSON type is ignored, as if it were absent.

#include <json/value.h>

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

class DebugModeManager {
public:
    // Reads debug.json; a missing or unparsable file changes nothing.
    void readFrom(const std::filesystem::path& debugJson);
    void apply(const Json::Value& settings);

    bool debugLogEnabled() const { return debugLogEnabled_; }
    bool ipcServerEnabled() const { return ipcServerEnabled_; }
    bool devSettingsEnabled() const { return devSettingsEnabled_; }
    const std::string& frontendInitUrl() const { return frontendInitUrl_; }
    const std::optional<std::string>& devResourcePath() const { return devResourcePath_; }

private:
    bool debugLogEnabled_ = false;
    bool ipcServerEnabled_ = false;
    bool devSettingsEnabled_ = false;
    std::string frontendInitUrl_;
    std::optional<std::string> devResourcePath_;
};

} // namespace qv
