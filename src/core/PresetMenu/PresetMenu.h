#pragma once

// The preset library: the banks of one root in display order, each with its
// presets, the favourite presets and the preset loaded into the live chain,
// kept in step with the library files (bank.json, <bank>/preset.json,
// <bank>/<preset>/meta.json and the preset's data, MIDI and picture files).
// It reads either root (the user's, or the installed factory presets) and
// writes only the user root.
//
// Locking: one recursive lock per library (lock()). Every operation takes
// it, so single calls are safe from any thread. Bank and Preset pointers are
// valid only while the caller holds the lock: a reload (the editor's focus,
// another thread's command) rebuilds every bank. Callers that also change
// the live chain take the live model's edit mutex before this lock, as the
// model itself does when it calls the library; page scripts, host
// notifications and waits for the message thread happen after the lock is
// released.
#include "core/PresetMenu/Bank.h"
#include "core/PresetMenu/Preset.h"
#include "core/Processor/PresetMenuManager.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

// The two library roots.
struct PresetRoots {
    std::filesystem::path user;    // the product's documents folder / "GlobalPresets"
    std::filesystem::path factory; // the resource folder / "FactoryPresets"

    static PresetRoots installed();
};

class PresetMenu final : public PresetMenuManager {
public:
    using VersionInfo = PresetVersionInfo;
    using Lock = std::unique_lock<std::recursive_mutex>;

    explicit PresetMenu(PresetRoots roots = PresetRoots::installed());
    PresetMenu(const PresetMenu&) = delete;
    PresetMenu& operator=(const PresetMenu&) = delete;

    Lock lock() const { return Lock(m_mutex); }

    std::filesystem::path getPath(bool factoryRoot) const;

    // Brings the library in step with a root's files. Reads nothing when no
    // bank.json, preset.json or meta.json is newer than when it was read.
    // False, changing nothing, when bank.json is missing or lacks its two
    // arrays. Favourites that name no preset, or repeat one, are dropped;
    // for the user root bank.json is then rewritten once.
    bool load(bool factoryRoot) override;
    // Appends a bank, makes its folder and writes its empty preset.json and
    // bank.json. A uuid already known, a folder already on disk or a folder
    // that cannot be made leaves no entry behind.
    bool createBank(Bank::Type type, const std::string& uuid, const std::string& name, const std::string& userId,
                    bool isCloud, const std::string& cloudId) override;
    // Appends a bank without touching any file; false when the uuid is known.
    bool addBank(const std::string& uuid, const std::string& name, const std::string& userId, Bank::Type type,
                 bool isCloud, const std::string& cloudId, const std::string& syncTime);
    // Lookups by upper-case dashed uuid; null (logged at INFO) when absent.
    // The nil uuid names nothing.
    Bank* getBank(const std::string& uuid);
    Preset* findPreset(const std::string& uuid);
    Bank* getOwnerBank(const std::string& presetUuid);
    // The bank after the given one in bankOrder, wrapping to the first.
    Bank* getNextBankOf(const std::string& bankUuid);
    // Whether some bank holds the preset (no log line).
    bool holdsPreset(const std::string& uuid) const;
    // Appends the preset to the favourites and rewrites bank.json; false,
    // writing nothing, when it is a favourite already or no bank holds it.
    bool addPresetToFavorite(const std::string& uuid);
    // Takes the preset out of the favourites (the ones after it move up)
    // and rewrites bank.json; false, writing nothing, when it is none.
    bool removePresetFromFavorite(const std::string& uuid);
    // Moves the favourite at from so that it ends at to, the ones between
    // closing the gap, and rewrites bank.json. False, writing nothing, when
    // an index is outside the favourites (negative ones always are) or the
    // two are equal.
    bool moveFavorite(long long from, long long to);
    // Writes bank.json of the user root.
    bool saveMeta() const;
    // Moves the preset at fromIndex of source to toIndex of target (the end
    // when past it; across banks its folder goes along) and repoints the
    // current preset and the favourite to it. The preset in its new place,
    // or null with nothing changed.
    Preset* movePreset(Bank& source, std::size_t fromIndex, Bank& target, std::size_t toIndex);
    // After presets or banks were removed: drops the favourites that name a
    // preset no bank holds and clears a current preset that is gone (its
    // pointer is compared, never followed). True when the favourites
    // changed.
    bool forgetRemoved();

    // Copies factory banks (type "factory") of the factory root into the user
    // root as new banks with fresh uuids, under this library's lock; all of
    // them without a list, else those whose uuids it holds. This library
    // sees them after its next load. False when a bank it copies could not
    // be made or one of its presets could not be copied whole; uuids that
    // name no factory bank are no failure.
    bool importBundleBanksToDoc(const std::optional<std::vector<std::string>>& bankIds);
    void importBundleBanksToDoc() override { importBundleBanksToDoc(std::nullopt); }

    // The factory presets' versions from the installed version.json, read
    // once per process (any thread).
    static const VersionInfo& getVersionInfo();
    // Reads a version.json: empty versions, logged, when it cannot be read,
    // is not an object or holds a version that is not text.
    static VersionInfo readVersionInfo(const std::filesystem::path& file);

    // --- what the live model reads (PresetLibrary); uuid texts are read by
    // the UUID text rule, so any spelling of a uuid finds its preset.
    std::optional<PresetRef> getCurrentPreset() const override;
    void setCurrentPreset(const std::string& uuid) override;
    std::optional<PresetRef> getPreset(const std::string& uuid) const override;
    std::filesystem::path getPresetFile(const std::string& uuid, PresetFileType kind, bool factory) const override;
    void reloadPresetMeta(const std::string& uuid) override;
    std::vector<std::string> bankUuids() const override;
    bool hasBank(const std::string& bankUuid) const override;
    std::vector<std::string> presetNamesOfBank(const std::string& bankUuid) const override;
    bool createPreset(const std::string& bankUuid, const std::string& uuid, const std::string& name) override;
    bool deletePreset(const std::string& bankUuid, const std::string& uuid) override;
    std::unique_ptr<PresetLibrary> loadFactoryLibrary() const override;

    // Guarded by lock().
    std::unordered_map<std::string, Bank> banks;
    std::vector<std::string> bankOrder;
    std::vector<std::pair<std::string, Preset*>> favorites;
    Preset* currentPreset = nullptr;
    std::int64_t banksFileTime = 0; // ms; 0 until bank.json was read

private:
    bool isFresh(bool factoryRoot) const;
    // The bank holding the preset (banks in display order first), without
    // logging; null for the nil uuid.
    const Bank* holderOf(const std::string& presetUuid) const;
    Bank* holderOf(const std::string& presetUuid);
    const Preset* presetOf(const std::string& uuid) const;
    Preset* presetOf(const std::string& uuid);

    PresetRoots m_roots;
    mutable std::recursive_mutex m_mutex;
};

} // namespace qv
