/*
 * Rebuilds the documents folder around the installed factory banks and then brings the user's own
 * data back into it. run() first writes a lock file naming a backup, renames the documents folder
 * to that backup, fills a new folder and copies the user's part back from the backup. A failure
 * after the rename goes through rollBack. A run that is cut off leaves the lock behind, and
 * recoverInterruptedUpgrade, called with the same folders, uses it to restore the backup. The lock
 * therefore has to be on disk before the rename. After a successful run the backup folder stays on
 * disk.
 */
#include "core/PresetMenu/FactoryUpgrade.h"

#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/PresetMenu/PresetFiles.h"
#include "core/PresetMenu/PresetFolders.h"
#include "core/ProductConstant.h"

#include "QvAudioSDK/util/TextHelpers.h"

#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using qv::preset_utils::member;
using qv::preset_utils::textOf;

namespace qv {

namespace {

const qv::log::Logger fileIOLogger{"fileIO"};
const qv::log::Logger systemLogger{"system"};

// restoreFromBackup treats this folder bank by bank and leaves it out when it copies the rest of
// the backup.
const char* const kPresetsFolder = "GlobalPresets";

bool writeAll(int fd, const std::string& bytes)
{
    std::size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than it was given, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

void syncFolder(const fs::path& folder)
{
    // Syncing a file does not make its name in the folder durable; that takes an fsync of the
    // folder. This is a best effort: a folder that cannot be opened is passed over.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// The lock file appears whole or not at all: the record is written and
// synced under a name of its own, then linked to the lock's name, which
// fails when a lock is there already.
bool createLock(const fs::path& lock, const fs::path& backup)
{
    std::error_code ec;
    fs::create_directories(lock.parent_path(), ec);
    // In the same folder because a hard link cannot cross file systems; the uuid keeps it clear of
    // a pending file left by a run that was cut off.
    const fs::path pending = lock.parent_path() / (lock.filename().string() + "." + getUUID());
    const int fd = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    Json::Value record(Json::objectValue);
    record["backupPresetFolderPath"] = backup.string();
    // The NUL is added as a string of length one, since a "\0" literal would append nothing. The
    // fsync comes before the link, so the lock's name never leads to a half-written record.
    const bool written = writeAll(fd, Json::StyledWriter().write(record) + std::string(1, '\0')) && ::fsync(fd) == 0;
    ::close(fd);
    // A rename would replace the lock of another run without an error, where link refuses.
    const bool linked = written && ::link(pending.c_str(), lock.c_str()) == 0;
    // Removes only the extra name; after a successful link the record lives on under the lock's
    // name.
    fs::remove(pending, ec);
    if (linked)
        syncFolder(lock.parent_path());
    return linked;
}

void removeLock(const fs::path& lock)
{
    // A lock left behind would make the next start put the backup over the documents folder, hence
    // up to five tries with 50 ms after each failure, about 250 ms in all. A lock that is already
    // gone is no error.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::error_code ec;
        fs::remove(lock, ec);
        if (!ec)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    fileIOLogger.error("cannot remove the upgrade lock {}", lock.string());
}

// An unreadable file gives null, which the callers' isArray and isObject tests then treat as
// holding no banks.
Json::Value readStyled(const fs::path& file)
{
    Json::Value value;
    if (!json::readJsonFile(json::StyledFile{file}, value))
        return Json::Value();
    return value;
}

// Copies one top-level item of the backup back into the documents folder.
bool copyBack(const fs::directory_entry& item, const fs::path& target)
{
    std::error_code ec;
    const fs::file_status status = item.symlink_status(ec);
    if (fs::is_symlink(status)) {
        // copy_symlink fails when the target exists, so an older link is removed first. A real
        // file or folder in that place is kept and makes the copy fail.
        if (fs::is_symlink(fs::symlink_status(target, ec)))
            fs::remove(target, ec);
        fs::copy_symlink(item.path(), target, ec);
        return !ec;
    }
    if (fs::is_directory(status))
        return copyFolder(item.path(), target);
    // The user's file wins over a freshly installed one of the same name.
    return fs::copy_file(item.path(), target, fs::copy_options::overwrite_existing, ec) && !ec;
}

std::string readWholeFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that cannot be opened gives an empty text, the same as an empty file.
    if (in)
        text << in.rdbuf();
    return text.str();
}

// Only "<documents name>_BACKUP-<uuid>" beside the documents folder, reached
// without a link, is ever put over the documents folder: the lock file is
// outside input, and a path it names elsewhere must not decide what gets
// replaced.
bool isDocumentsBackupFolder(const fs::path& backup, const fs::path& documents)
{
    // Special characters of the folder's name are escaped so that they match only themselves:
    // "My.Docs" becomes "My\.Docs". The length 32 to 36 admits a uuid without hyphens as well as
    // one with its four.
    const std::regex name(std::regex_replace(documents.filename().string(), std::regex(R"([.^$|()\[\]{}*+?\\])"),
                                             R"(\$&)")
                          + "_BACKUP-[0-9A-Fa-f-]{32,36}");
    std::error_code ec;
    if (!backup.is_absolute() || fs::is_symlink(fs::symlink_status(backup, ec)))
        return false;
    const fs::path canonical = fs::weakly_canonical(backup, ec);
    // weakly_canonical resolves links in the part of the path that exists, so a difference from
    // the plain normalised path shows a link or other detour on the way. It accepts a path that
    // does not exist, so a backup that is gone can still pass here.
    if (ec || canonical != backup.lexically_normal())
        return false;
    const fs::path documentsParent = fs::weakly_canonical(documents.parent_path(), ec);
    if (ec || canonical.parent_path() != documentsParent)
        return false;
    return std::regex_match(canonical.filename().string(), name);
}

} // namespace

UpgradeFolders UpgradeFolders::installed()
{
    return {product_constant::docPath(), product_constant::appDataPath()};
}

// The library is kept by reference and has to outlive this object. An empty refillModulePresets is
// allowed; run() then skips the call.
FactoryPresetUpgrade::FactoryPresetUpgrade(UpgradeFolders folders, PresetMenu& library,
                                           std::function<void()> refillModulePresets)
    : m_folders(std::move(folders)), m_library(library), m_refillModulePresets(std::move(refillModulePresets))
{
}

fs::path FactoryPresetUpgrade::lockFile(const fs::path& appData)
{
    return appData / ".qv_upgrade_lock";
}

fs::path FactoryPresetUpgrade::newBackupFolder(const fs::path& documents)
{
    return documents.parent_path() / (documents.filename().string() + "_BACKUP-" + getUUID());
}

void FactoryPresetUpgrade::step(Step done) const
{
    if (afterStep)
        afterStep(done);
}

bool FactoryPresetUpgrade::run()
{
    const fs::path lock = lockFile(m_folders.appData);
    const fs::path& documents = m_folders.documents;
    // A new name every run: the backup of an earlier run stays untouched.
    const fs::path backup = newBackupFolder(documents);
    // Nothing is moved before the lock exists, since it is the only record of where the user's
    // folder went.
    if (!createLock(lock, backup)) {
        fileIOLogger.error("Fail to start the factory preset upgrade: the lock {} is present or cannot be made",
                           lock.string());
        return false;
    }
    step(Step::locked);

    // Taken after the lock file, so a refused run never waits for the library; held until run()
    // returns, reload or rollback included.
    const PresetMenu::Lock guard = m_library.lock();
    std::error_code ec;
    const bool hadDocuments = fs::exists(fs::symlink_status(documents, ec));
    // The backup is a sibling of the documents folder, so one rename moves everything without
    // copying.
    if (hadDocuments)
        fs::rename(documents, backup, ec);
    // A missing documents folder is logged as well, but does not end the run: it goes on with an
    // empty backup path, which restoreFromBackup and rollBack take as nothing to restore.
    if (!hadDocuments || ec)
        fileIOLogger.error("Fail to move current preset folder to backup folder: {}", backup.string());
    if (hadDocuments && ec) {
        // The user's folder stays where it is; nothing has changed.
        removeLock(lock);
        return false;
    }
    step(Step::moved);

    bool succeeded = false;
    // Exceptions derived from std::exception count as a failed run and lead to rollBack. Others
    // leave run() with lock and backup in place, just as if the run had been cut off.
    try {
        if (m_refillModulePresets)
            m_refillModulePresets();
        step(Step::modulePresetsRefilled);
        const bool banksCopied = copyFactoryBanks();
        step(Step::factoryBanksCopied);
        const bool versionCopied = copyVersion();
        step(Step::versionCopied);
        if (!banksCopied || !versionCopied) {
            fileIOLogger.error("Fail to upgrade factory preset from bundle !!!");
        } else if (!restoreFromBackup(hadDocuments ? backup : fs::path())) {
            fileIOLogger.error("Fail to restore custom bank and user config from backup folder: {}", backup.string());
        } else {
            step(Step::userDataRestored);
            succeeded = true;
        }
    } catch (const std::exception& e) {
        fileIOLogger.error("factory preset upgrade failed: {}", e.what());
    }

    if (succeeded) {
        // The reload happens while the library's lock is still held, so its other holders do not
        // meet the old list after the folders have changed.
        m_library.load(false);
        removeLock(lock);
        return true;
    }
    // The lock goes only once the documents folder is whole again; else the
    // next start puts the backup back.
    if (rollBack(hadDocuments ? backup : fs::path()))
        removeLock(lock);
    return false;
}

bool FactoryPresetUpgrade::copyFactoryBanks()
{
    const fs::path factory = m_library.getPath(true);
    const fs::path user = m_library.getPath(false);
    const Json::Value bundle = readStyled(factory / "bank.json");
    Json::Value list(Json::objectValue);
    // Both lists are created even if they stay empty; restoreFromBackup fills in the user's banks
    // and favourites later.
    list["LiveBanks"] = Json::Value(Json::arrayValue);
    list["Favorites"] = Json::Value(Json::arrayValue);
    bool whole = true;
    const Json::Value& banks = member(bundle, "LiveBanks");
    if (banks.isArray()) {
        for (const Json::Value& entry : banks) {
            if (textOf(member(entry, "bank_type")) != "factory")
                continue;
            const std::string uuid = textOf(member(entry, "bank_uuid"));
            // The order matters: the id is checked before it becomes part of a path, and the old
            // folder is removed before the copy so that no stale preset stays among the new ones.
            if (!isUuidFolderName(uuid) || !removeFolder(user, user / uuid) || !copyFolder(factory / uuid, user / uuid)) {
                whole = false;
                break;
            }
            list["LiveBanks"].append(entry);
        }
    }
    // The list is written even after a failed bank; the result is then still false, and run()
    // discards the new folder.
    return json::writeJsonToFile(list, json::StyledFile{user / "bank.json"}) && whole;
}

bool FactoryPresetUpgrade::copyVersion()
{
    const fs::path source = m_library.getPath(true) / "version.id";
    std::error_code ec;
    // An installation without a version.id fails the upgrade, and run() rolls back.
    if (!fs::is_regular_file(source, ec))
        return false;
    return fs::copy_file(source, m_library.getPath(false) / "version.id", fs::copy_options::overwrite_existing, ec)
           && !ec;
}

bool FactoryPresetUpgrade::restoreFromBackup(const fs::path& backup)
{
    if (backup.empty())
        return true;
    const fs::path user = m_library.getPath(false);
    const fs::path oldPresets = backup / kPresetsFolder;
    fileIOLogger.debug("restore custom banks from {}", (oldPresets / "bank.json").string());
    const Json::Value old = readStyled(oldPresets / "bank.json");
    // This is the list copyFactoryBanks has just written; the user's banks are added after its
    // factory entries.
    Json::Value list = readStyled(user / "bank.json");
    if (!list.isObject())
        list = Json::Value(Json::objectValue);
    if (!list["LiveBanks"].isArray())
        list["LiveBanks"] = Json::Value(Json::arrayValue);
    Json::Value& banks = list["LiveBanks"];

    bool changed = false;
    const Json::Value& oldBanks = member(old, "LiveBanks");
    if (oldBanks.isArray()) {
        for (const Json::Value& entry : oldBanks) {
            // Factory banks of the old list are left behind, as the installed ones take their
            // place. Entries of another type count as the user's own.
            if (textOf(member(entry, "bank_type")) == "factory")
                continue;
            const std::string uuid = textOf(member(entry, "bank_uuid"));
            // A bad id costs only that one bank, whereas a failed copy below ends the restore and
            // makes run() roll back.
            if (!isUuidFolderName(uuid)) {
                fileIOLogger.error("not restoring a bank with the id {}", uuid);
                continue;
            }
            if (!removeFolder(user, user / uuid) || !copyFolder(oldPresets / uuid, user / uuid))
                return false;
            // A uuid already in the new list, for example one the old list holds twice, gets no
            // second entry; only its name is taken over.
            Json::Value* listed = nullptr;
            for (Json::Value& candidate : banks)
                if (textOf(member(candidate, "bank_uuid")) == uuid) {
                    listed = &candidate;
                    break;
                }
            if (listed != nullptr) {
                if (member(*listed, "bank_name") != member(entry, "bank_name")) {
                    (*listed)["bank_name"] = member(entry, "bank_name");
                    changed = true;
                }
                continue;
            }
            Json::Value appended = entry;
            // The old position is replaced by the next free one: after 4 factory banks the user's
            // first bank gets 4 and the second 5, so they keep the sequence of the old list.
            appended["display_order"] = static_cast<Json::UInt>(banks.size());
            banks.append(appended);
            changed = true;
        }
    }
    const Json::Value& favorites = member(old, "Favorites");
    // The old favourites replace the new list as a whole; without any, the new list stays as it
    // is.
    if (favorites.isArray() && !favorites.empty()) {
        list["Favorites"] = favorites;
        changed = true;
    }
    if (changed && !json::writeJsonToFile(list, json::StyledFile{user / "bank.json"}))
        return false;

    // Everything else of the old documents folder comes back: module
    // presets (merged over the installed ones), neural models, settings.
    const fs::path& documents = m_folders.documents;
    std::error_code ec;
    for (fs::directory_iterator it(backup, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename() == kPresetsFolder)
            continue;
        if (!copyBack(*it, documents / it->path().filename()))
            return false;
    }
    // An error while listing the backup ends the loop like a normal end would, so it is checked
    // here and fails the restore.
    return !ec;
}

bool FactoryPresetUpgrade::rollBack(const fs::path& backup)
{
    const fs::path& documents = m_folders.documents;
    std::error_code ec;
    // remove_all removes links as links, never what they point at.
    fs::remove_all(documents, ec);
    if (ec) {
        fileIOLogger.error("cannot remove the half-built documents folder {}: {}", documents.string(), ec.message());
        return false;
    }
    // Without a backup there was no documents folder before the run, so removing the new one
    // already restores the earlier state.
    if (backup.empty())
        return true;
    // The target has to be gone by now, since a rename onto a folder with content fails.
    fs::rename(backup, documents, ec);
    if (ec) {
        fileIOLogger.error("cannot move the backup {} back: {}", backup.string(), ec.message());
        return false;
    }
    // Makes the rename durable before run() removes the lock; otherwise a power cut could keep the
    // removal and lose the rename.
    syncFolder(documents.parent_path());
    return true;
}

void recoverInterruptedUpgrade(const UpgradeFolders& folders)
{
    systemLogger.debug("check if need to restore factory preset");
    const fs::path lock = FactoryPresetUpgrade::lockFile(folders.appData);
    std::error_code ec;
    if (!fs::exists(lock, ec))
        return;
    std::string record = readWholeFile(lock);
    // Cuts the record at its NUL, which is not part of the JSON. Without a NUL, find gives npos
    // and the smaller value, the full size, is kept.
    record.resize(std::min(record.size(), record.find('\0')));
    Json::Value content;
    if (!json::parseJsonText(record, content) || !content.isObject())
        return; // tried again at the next start
    const Json::Value& named = content["backupPresetFolderPath"];
    // A missing or non-text member becomes an empty path, which is not absolute and so is refused
    // below.
    const fs::path backup = named.isString() ? fs::path(named.asString()) : fs::path();
    const fs::path& doc = folders.documents;
    if (!isDocumentsBackupFolder(backup, doc)) {
        systemLogger.error("refusing the upgrade backup folder {}: not the documents folder's backup",
                           backup.string());
        fs::remove(lock, ec);
        return;
    }
    // This is the state of a run cut off between making the lock and the rename: the documents
    // folder was never moved, so only the lock has to go.
    if (!fs::exists(backup, ec)) {
        fs::remove(lock, ec);
        return;
    }
    if (fs::exists(doc, ec))
        fs::remove_all(doc, ec);
    // Copied and not renamed, so the backup stays complete until the copy is done and a copy that
    // fails can be repeated from it.
    if (!copyFolder(backup, doc)) {
        systemLogger.error("failed to restore the documents folder from {}", backup.string());
        return;
    }
    fs::remove_all(backup, ec);
    fs::remove(lock, ec);
}

} // namespace qv
