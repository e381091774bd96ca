/*
 * Reads and rewrites one shared JSON file under a single process-wide lock. Both public functions
 * take the lock and then use the same unlocked reader, which also tells a missing file from an
 * unreadable one. An update needs that difference: it starts afresh when nothing is there, but
 * first moves unreadable content aside.
 */
#include "core/UserSetting.h"

#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/ProductConstant.h"

#include <mutex>

namespace qv::user_setting {
namespace {

const qv::log::Logger fileIOLogger{"fileIO"};

std::mutex& fileLock()
{
    static std::mutex lock;
    return lock;
}

// The file's object, or null; whether something is at the path goes to
// `present`.
Json::Value readUnlocked(const std::filesystem::path& file, bool& present)
{
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present and update()
    // moves it aside instead of treating the path as free.
    present = std::filesystem::exists(std::filesystem::symlink_status(file, ec));
    Json::Value document;
    if (!present || !json::readJsonFile(json::StyledFile{file}, document) || !document.isObject())
        return Json::Value();
    return document;
}

} // namespace

std::filesystem::path defaultPath()
{
    return product_constant::docPath() / ".qvlumora_user_setting";
}

Json::Value read(const std::filesystem::path& file)
{
    std::lock_guard lock(fileLock());
    bool present = false;
    return readUnlocked(file, present);
}

bool update(const std::function<void(Json::Value& document)>& change, const std::filesystem::path& file,
            bool* keptUnreadable)
{
    if (keptUnreadable != nullptr)
        *keptUnreadable = false;
    // Held through the callback and the write, so no other update in this process can slip in
    // between. The mutex is not recursive: change must not call read() or update().
    std::lock_guard lock(fileLock());
    bool present = false;
    Json::Value document = readUnlocked(file, present);
    if (document.isNull()) {
        document = Json::Value(Json::objectValue);
        if (present) {
            auto backup = file;
            // += appends to the name without a separator, so the backup stays in the same folder.
            backup += ".bak";
            std::error_code ec;
            std::filesystem::rename(file, backup, ec);
            if (ec) {
                // Replacing it would lose what it holds.
                fileIOLogger.error("user setting file holds no JSON object and cannot be kept - {}: {}",
                                   file.string(), ec.message());
                return false;
            }
            fileIOLogger.warn("user setting file held no JSON object; kept as {}", backup.string());
            if (keptUnreadable != nullptr)
                *keptUnreadable = true;
        }
    }
    change(document);
    if (json::writeJsonToFile(document, json::StyledFile{file}))
        return true;
    fileIOLogger.error("failed to write the user setting file - {}", file.string());
    return false;
}

} // namespace qv::user_setting
