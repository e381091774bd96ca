/*
 * Works out where the program finds its resources and keeps its documents, data and logs, and
 * holds the mode that selects the online services' addresses. Small helpers read the environment
 * and the user-dirs file, and the public functions append the maker and product folders to what
 * they return. Most results are function-local statics: the first call fixes them, even with
 * several threads calling, and later changes to the environment go unseen. Resource lookups ask
 * the debug settings first and then a cached list of existing folders.
 */
#include "core/ProductConstant.h"

#include "core/BuildSettings.h"
#include "core/DebugModeManager.h"
#include "core/ModulePath.h"
#include "core/Singleton.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <random>
#include <sstream>
#include <unistd.h>

namespace {

constexpr std::string_view makerFolder = "Quorvane";
// Part of the document, data, log and resource paths, so a change here leaves files under the old
// name unfound. The backup folder spells the name out itself.
constexpr std::string_view productFolder = "LUMORA";

std::filesystem::path homeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with a null result means the user has no entry. The entry's strings live in
    // the local buffer, so the folder is copied into the returned path before the buffer goes.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr)
        return found->pw_dir;
    return "/";
}

std::filesystem::path fromEnvironment(const char* name, const std::filesystem::path& fallback)
{
    const char* value = std::getenv(name);
    // Only an absolute value counts: "/srv/data" is used, while "data" or an empty value gives the
    // fallback.
    if (value != nullptr && *value == '/')
        return value;
    return fallback;
}

// XDG_DOCUMENTS_DIR="$HOME/Documents" in the user-dirs file.
std::filesystem::path documentsFromUserDirs(const std::filesystem::path& home)
{
    const auto file = fromEnvironment("XDG_CONFIG_HOME", home / ".config") / "user-dirs.dirs";
    std::ifstream in(file);
    std::string line;
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
    while (std::getline(in, line)) {
        // The key must start the line, so commented or indented entries are passed over. An empty
        // line fails this first test, which keeps back() from being called on it.
        if (line.rfind(key, 0) != 0 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // Joined as text, since a path join with the absolute-looking "/Docs" would discard the
        // home folder. With home /home/user, "$HOME/Docs" loses its first 5 characters and becomes
        // /home/user/Docs.
        if (value.rfind("$HOME", 0) == 0)
            return home.string() + value.substr(5);
        if (!value.empty() && value.front() == '/')
            return value;
    }
    return {};
}

std::filesystem::path documentsFolder()
{
    const auto home = homeFolder();
    if (const char* value = std::getenv("XDG_DOCUMENTS_DIR"); value != nullptr && *value == '/')
        return value;
    // A missing file yields no lines and so an empty path, which leads on to the default below.
    if (auto fromFile = documentsFromUserDirs(home); !fromFile.empty())
        return fromFile;
    return home / "Documents";
}

const std::filesystem::path& debugResourceOverride()
{
    static const std::filesystem::path path = [] {
        const auto& debug = Singleton<qv::DebugModeManager>::GetInstance();
        const auto& override = debug.devResourcePath();
        // A relative override is resolved against the working directory of the first call and does
        // not follow later changes of directory.
        return override && !override->empty() ? std::filesystem::absolute(*override) : std::filesystem::path();
    }();
    return path;
}

// The search path of this binary, folders that exist only.
const std::vector<std::filesystem::path>& existingResourceFolders()
{
    static const std::vector<std::filesystem::path> folders = [] {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        for (auto& folder : product_constant::resourceSearchPath(qv::moduleFolder()))
            if (std::filesystem::is_directory(folder, ec))
                found.push_back(std::move(folder));
        return found;
    }();
    return folders;
}

// A random (version 4) UUID in the dashed form with upper-case digits.
std::string newUuid()
{
    std::random_device device;
    std::array<unsigned char, 16> bytes{};
    for (auto& b : bytes)
        b = static_cast<unsigned char>(device() & 0xFF);
    // Fixes the version and variant bits and keeps the rest random: 0xAB in byte 6 becomes 0x4B,
    // and 0xFF in byte 8 becomes 0xBF.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text.push_back('-');
        text += fmt::format("{:02X}", bytes[i]);
    }
    return text;
}

} // namespace

namespace qv {

std::filesystem::path userDocDirectory(std::string_view name)
{
    return documentsFolder() / makerFolder / name;
}

} // namespace qv

namespace product_constant {

const std::filesystem::path& getResourcePath()
{
    static const std::filesystem::path path(qv::build::resourceFolder);
    return path;
}

std::vector<std::filesystem::path> resourceSearchPath(const std::filesystem::path& moduleFolder)
{
    std::vector<std::filesystem::path> folders;
    const auto add = [&folders](const std::filesystem::path& folder) {
        // Normalizing works on the text alone, so "/a/../b" and "/b" count as one folder, but a
        // symbolic link and its target stay two.
        const auto normal = folder.lexically_normal();
        if (std::find(folders.begin(), folders.end(), normal) == folders.end())
            folders.push_back(normal);
    };
    // An empty module folder is skipped because it would add a "Resources" relative to the working
    // directory.
    if (!moduleFolder.empty()) {
        add(moduleFolder / "Resources");
        add(moduleFolder.parent_path() / "Resources");
    }
    const auto inDataFolder = [](const std::filesystem::path& data) {
        return data / makerFolder / productFolder / "Resources";
    };
    add(inDataFolder(fromEnvironment("XDG_DATA_HOME", homeFolder() / ".local" / "share")));
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::istringstream list(dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share");
    for (std::string entry; std::getline(list, entry, ':');)
        if (!entry.empty() && entry.front() == '/')
            add(inDataFolder(entry));
    // Whatever the environment holds, this keeps the list from being empty.
    add(getResourcePath());
    return folders;
}

const std::filesystem::path& resourcePath()
{
    static const std::filesystem::path path = [] {
        const auto& debug = Singleton<qv::DebugModeManager>::GetInstance();
        if (debug.devResourcePath())
            return debugResourceOverride();
        const auto& found = existingResourceFolders();
        // The installed folder is returned even when it does not exist, so a caller must still
        // expect a missing file.
        return found.empty() ? getResourcePath() : found.front();
    }();
    return path;
}

// Returns the folder, not the item's own path. The item must be relative, since joining an
// absolute one discards the folder. Items are looked up on each call, so one added later to a
// known folder is found.
std::filesystem::path resourceFolderHolding(const std::filesystem::path& item)
{
    if (Singleton<qv::DebugModeManager>::GetInstance().devResourcePath())
        return debugResourceOverride();
    std::error_code ec;
    for (const auto& folder : existingResourceFolders())
        if (std::filesystem::exists(folder / item, ec))
            return folder;
    return resourcePath();
}

const std::filesystem::path& docPath()
{
    static const auto path = qv::userDocDirectory(productFolder);
    return path;
}

const std::filesystem::path& docBackupPath()
{
    static const auto path = documentsFolder() / makerFolder / ("LUMORA_BACKUP-" + newUuid());
    return path;
}

const std::filesystem::path& appDataPath()
{
    // The same data folder that resourceSearchPath() looks in, so a "Resources" folder in here is
    // one of its candidates; keep the two in step.
    static const auto path =
        fromEnvironment("XDG_DATA_HOME", homeFolder() / ".local" / "share") / makerFolder / productFolder;
    return path;
}

const std::filesystem::path& logFolderPath()
{
    static const auto path =
        fromEnvironment("XDG_STATE_HOME", homeFolder() / ".local" / "state") / makerFolder / productFolder;
    return path;
}

const std::filesystem::path& docModulePresetsPath()
{
    // Built from the environment again rather than from docPath(), so the two agree as long as it
    // is unchanged between their first calls.
    static const auto path = qv::userDocDirectory(productFolder) / "ModulePresets";
    return path;
}

const std::filesystem::path& docGlobalPresetsPath()
{
    static const auto path = qv::userDocDirectory(productFolder) / "GlobalPresets";
    return path;
}

namespace std_path {
const std::filesystem::path& resource()
{
    return resourcePath();
}
const std::filesystem::path& doc()
{
    return docPath();
}
const std::filesystem::path& appData()
{
    return appDataPath();
}
} // namespace std_path

} // namespace product_constant

// The one shared instance, reached through its mutex. The address functions are static and take
// the mode as an argument, so they need no lock.
qv::MutexGuarded<EnvironmentManager>& EnvironmentManager::instance()
{
    static qv::MutexGuarded<EnvironmentManager> manager;
    return manager;
}

std::string EnvironmentManager::getUserCenterUrl(Mode mode)
{
    // With no default case, a compiler can warn when a new mode lacks an address.
    switch (mode) {
    case Mode::production: return qv::build::userCenterUrl;
    case Mode::staging: return qv::build::userCenterStageUrl;
    }
    return {};
}

std::string EnvironmentManager::getMemberAuthUrl(Mode mode)
{
    switch (mode) {
    case Mode::production: return qv::build::memberAuthUrl;
    case Mode::staging: return qv::build::memberAuthStageUrl;
    }
    return {};
}
