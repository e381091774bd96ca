#pragma once

// Where the program keeps its files. Every folder is worked out once, on
// first use, and then returned unchanged for the rest of the process; none of
// these functions creates a folder.
//
// On this platform the user's documents folder is the XDG documents folder
// (XDG_DOCUMENTS_DIR, else the one named in user-dirs.dirs, else
// ~/Documents), application data lives under $XDG_DATA_HOME (default
// ~/.local/share) and logs under $XDG_STATE_HOME (default ~/.local/state).
// The resource folder travels with the binary: the first existing folder of
// resourceSearchPath(), unless the debug settings name another.

#include "core/MutexGuarded.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// <documents>/Quorvane/<name>, worked out on every call.
std::filesystem::path userDocDirectory(std::string_view name);

} // namespace qv

namespace product_constant {

// The folders that may hold the resources, in search order: those that
// travel with the binary in moduleFolder (its own "Resources": the LV2
// bundle's, the one beside the Standalone; then the one beside its folder:
// the VST3 bundle's Contents/Resources), then Quorvane/LUMORA/Resources in
// each XDG data folder ($XDG_DATA_HOME, then $XDG_DATA_DIRS), then the
// installed folder getResourcePath(). No folder appears twice.
std::vector<std::filesystem::path> resourceSearchPath(const std::filesystem::path& moduleFolder);
// The debug override DEBUG_DEV_RESOURCE_PATH when set (the debug settings
// must be read before the first call), else the first folder of
// resourceSearchPath() for this binary that exists, else getResourcePath().
const std::filesystem::path& resourcePath();
// Where `item` (a path relative to a resource folder, such as the page's
// "HTML/index.html") is found: the debug override when set, else the first
// existing folder of the search path that holds it, else resourcePath().
// A page installed in the user's data folder is found beside a bundle that
// carries none.
std::filesystem::path resourceFolderHolding(const std::filesystem::path& item);
// The installed resource folder, whether or not the override is used.
const std::filesystem::path& getResourcePath();
// <documents>/Quorvane/LUMORA
const std::filesystem::path& docPath();
// <documents>/Quorvane/LUMORA_BACKUP-<uuid>: one new folder name per process.
const std::filesystem::path& docBackupPath();
// <data home>/Quorvane/LUMORA
const std::filesystem::path& appDataPath();
// <state home>/Quorvane/LUMORA
const std::filesystem::path& logFolderPath();
// <documents>/Quorvane/LUMORA/ModulePresets
const std::filesystem::path& docModulePresetsPath();
// <documents>/Quorvane/LUMORA/GlobalPresets
const std::filesystem::path& docGlobalPresetsPath();

namespace std_path {
const std::filesystem::path& resource();
const std::filesystem::path& doc();
const std::filesystem::path& appData();
} // namespace std_path

} // namespace product_constant

// The server environment of the online services (production unless the
// settings choose staging at start-up).
class EnvironmentManager {
public:
    enum class Mode { production = 0, staging = 1 };

    static qv::MutexGuarded<EnvironmentManager>& instance();

    Mode mode() const { return mode_; }
    void setMode(Mode mode) { mode_ = mode; }

    // Scheme and host of the account service's user API and of the member
    // sign-in site; empty for a mode that is neither production nor staging.
    static std::string getUserCenterUrl(Mode mode);
    static std::string getMemberAuthUrl(Mode mode);

private:
    Mode mode_ = Mode::production;
};
