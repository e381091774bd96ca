#pragma once

// The factory-preset upgrade: the user's documents folder is moved aside as
// a backup, a fresh one is built from the installed factory banks, and the
// user's own banks, favourites, module presets and other folders and files
// come back from the backup. A lock file in the application-data folder
// names the backup while a run is in progress, so that the next start puts
// the documents folder back when a run was cut off (recoverInterruptedUpgrade).
//
// The lock file holds one styled JSON object {"backupPresetFolderPath":
// <absolute path>} followed by a NUL byte. It is written and synced before
// the documents folder moves, and removed only once the documents folder is
// whole again (upgraded, or rolled back).
#include "core/PresetMenu/PresetMenu.h"

#include <filesystem>
#include <functional>

namespace qv {

struct UpgradeFolders {
    std::filesystem::path documents; // holds "GlobalPresets" (the library's user root) and "ModulePresets"
    std::filesystem::path appData;   // holds the lock file

    static UpgradeFolders installed();
};

class FactoryPresetUpgrade {
public:
    // What a run has done when afterStep is called.
    enum class Step { locked, moved, modulePresetsRefilled, factoryBanksCopied, versionCopied, userDataRestored };

    // refillModulePresets makes the module-preset folder again from the
    // installed module presets when it is missing.
    FactoryPresetUpgrade(UpgradeFolders folders, PresetMenu& library, std::function<void()> refillModulePresets);

    // The whole run under the library's lock; true when the factory banks
    // and version.id were installed and the user's data restored, the
    // library then reloaded. On failure the documents folder is put back
    // as it was (the library is not reloaded). A lock file already present
    // (another run, or one cut off and not yet recovered) refuses the run
    // and changes nothing.
    bool run();

    // Called after each step (tests cut the run off there).
    std::function<void(Step)> afterStep;

    static std::filesystem::path lockFile(const std::filesystem::path& appData);
    // <parent of documents>/<name of documents>_BACKUP-<new uuid>
    static std::filesystem::path newBackupFolder(const std::filesystem::path& documents);

private:
    bool copyFactoryBanks();
    bool copyVersion();
    bool restoreFromBackup(const std::filesystem::path& backup);
    bool rollBack(const std::filesystem::path& backup);
    void step(Step done) const;

    UpgradeFolders m_folders;
    PresetMenu& m_library;
    std::function<void()> m_refillModulePresets;
};

// The start-up side of the lock file: when it names a backup of the
// documents folder (a sibling "<documents name>_BACKUP-<uuid>", no link),
// that backup replaces the documents folder and the lock goes; a record
// that does not parse changes nothing; a record naming anything else, or a
// backup that is gone, only removes the lock. A failed copy keeps both for
// the next start.
void recoverInterruptedUpgrade(const UpgradeFolders& folders);

} // namespace qv
