// The preset library from several threads at once, as the plug-in uses it:
// the editor's focus reloads the library again and again while four
// threads (page commands, MIDI, downloads) rename, move, copy and delete
// presets, each step under the library's lock as the commands take it.
// A second run adds factory-preset upgrades and lists of downloaded
// presets on worker threads. Afterwards a fresh library loaded from the
// files equals the one in memory. Built and run under ThreadSanitizer by scripts/test as well.
#include "LibraryFiles.h"

#include "core/PresetMenu/FactoryUpgrade.h"
#include "core/PresetMenu/PresetMenu.h"
#include "core/PresetMenu/SharedPresets.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/util/TextHelpers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using namespace libraryfiles;

namespace {

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer slows the code down many times over, so fewer steps are run under it.
constexpr int kSteps = 40;
#else
constexpr int kSteps = 250;
#endif
constexpr int kBanks = 4;

// Everything a fresh load reads back, in display order.
Json::Value snapshot(qv::PresetMenu& library)
{
    // The lock is held for the whole walk, so the result is one consistent state. Banks and
    // presets are taken in their display order, so two libraries with the same content in a
    // different order don't compare equal.
    const auto guard = library.lock();
    Json::Value state;
    for (const std::string& bankUuid : library.bankOrder) {
        const qv::Bank& bank = library.banks.at(bankUuid);
        Json::Value entry;
        entry["uuid"] = bank.uuid;
        entry["name"] = bank.name;
        for (const std::string& presetUuid : bank.presetOrder) {
            const qv::Preset& preset = bank.presets.at(presetUuid);
            Json::Value item = preset.getMeta();
            item["uuid"] = preset.uuid;
            entry["presets"].append(item);
        }
        state["banks"].append(entry);
    }
    for (const auto& favorite : library.favorites)
        state["favorites"].append(favorite.first);
    // A library without a current preset gives an empty text, so the key is present in both
    // snapshots.
    state["current"] = library.currentPreset != nullptr ? library.currentPreset->uuid : "";
    return state;
}

// A random preset of a random bank: (bank, position), or none.
std::optional<std::pair<qv::Bank*, std::size_t>> pick(qv::PresetMenu& library, std::mt19937& random)
{
    // Empty banks are left out first, so the modulo below never divides by zero. The pointer leads
    // into the library's own map: the caller must hold the lock from this call until it is done
    // with the bank.
    std::vector<qv::Bank*> filled;
    for (const std::string& uuid : library.bankOrder)
        if (!library.banks.at(uuid).presetOrder.empty())
            filled.push_back(&library.banks.at(uuid));
    if (filled.empty())
        return std::nullopt;
    qv::Bank* bank = filled[random() % filled.size()];
    return std::pair{bank, static_cast<std::size_t>(random() % bank->presetOrder.size())};
}

// Needs at least one bank, otherwise the modulo divides by zero. That holds here because no thread
// removes a bank. The bank returned may itself be empty, which is fine for a target.
qv::Bank& anyBank(qv::PresetMenu& library, std::mt19937& random)
{
    return library.banks.at(library.bankOrder[random() % library.bankOrder.size()]);
}

std::size_t presetCount(const qv::PresetMenu& library)
{
    std::size_t n = 0;
    for (const auto& [uuid, bank] : library.banks)
        n += bank.presetOrder.size();
    return n;
}

} // namespace

TEST(PresetLibraryStress, FocusReloadsWhileFourThreadsEditAndAFreshLoadEqualsMemory)
{
    // The setup runs before any thread is started, so it takes no lock.
    const Roots files("stress");
    qv::PresetMenu library(files.roots);
    for (int b = 0; b < kBanks; ++b) {
        const std::string bank = qv::getUUID();
        ASSERT_TRUE(library.createBank(qv::Bank::Type::user, bank, "bank " + std::to_string(b), "", false, ""));
        for (int p = 0; p < 6; ++p) {
            const std::string preset = qv::getUUID();
            // The names are distinct while there are at most ten presets in a bank: bank 2,
            // position 3 is "preset 23".
            ASSERT_TRUE(library.banks.at(bank).createPreset(preset, "preset " + std::to_string(b * 10 + p)));
            writeText(files.roots.user / bank / preset / "data.json", "{\"sigPath\": []}");
            if (p == 0)
                library.addPresetToFavorite(preset);
        }
    }
    library.setCurrentPreset(library.banks.at(library.bankOrder[0]).presetOrder[0]);

    // Counts the editors still at work. The reload loop below polls it, so the reloads go on for
    // as long as there is anything to race with.
    std::atomic<int> editorsRunning{4};
    // The seed and the step are copied into the thread because both are gone once this function
    // returns. The library and the counter are captured by reference, and they outlive the threads
    // through the joins below. A fixed seed repeats the random numbers, but not the way the
    // threads interleave.
    const auto editor = [&](unsigned seed, auto&& step) {
        return std::thread([&, seed, step] {
            std::mt19937 random(seed);
            for (int i = 0; i < kSteps; ++i) {
                // Taken anew for each step and released after it, so a reload can come between any
                // two steps but never into the middle of one.
                const auto guard = library.lock();
                step(random);
            }
            --editorsRunning;
        });
    };

    std::vector<std::thread> threads;
    threads.push_back(editor(1, [&](std::mt19937& random) {
        if (const auto at = pick(library, random)) {
            qv::Preset& preset = at->first->presets.at(at->first->presetOrder[at->second]);
            preset.name = "renamed " + std::to_string(random() % 1000);
            preset.author = "author " + std::to_string(random() % 10);
            preset.modifiedTime = qv::preset_utils::now();
            // The name is stored twice, in the preset's meta.json and in its bank's preset.json,
            // so a rename has to reach both files.
            preset.saveMeta();
            preset.saveBankCallback();
        }
    }));
    threads.push_back(editor(2, [&](std::mt19937& random) {
        // The target may be the source bank itself, and a position of up to 7 may lie past its
        // end, so both kinds of move and the odd positions come up by chance.
        if (const auto at = pick(library, random))
            library.movePreset(*at->first, at->second, anyBank(library, random), random() % 8);
    }));
    threads.push_back(editor(3, [&](std::mt19937& random) {
        // Keeps the library from growing without bound. The count is taken before the step, so at
        // most one preset more than 40 can result.
        if (presetCount(library) > 40)
            return;
        if (const auto at = pick(library, random)) {
            const qv::Preset& source = at->first->presets.at(at->first->presetOrder[at->second]);
            qv::Bank& target = anyBank(library, random);
            const std::string copy = qv::getUUID();
            if (!target.createPreset(copy, source.name))
                return;
            std::error_code ec;
            // createPreset has already made the target folder, so existing files must be
            // overwritten. An error is left in ec and doesn't stop the step.
            fs::copy(source.getPath(false), target.presets.at(copy).getPath(false),
                     fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
            // The copy may have brought the source's meta.json along. Writing the new preset's own
            // fields over it keeps the file equal to memory; without this the fresh load at the
            // end would read the source's fields.
            target.presets.at(copy).saveMeta();
            if (random() % 4 == 0)
                library.addPresetToFavorite(copy);
        }
    }));
    threads.push_back(editor(4, [&](std::mt19937& random) {
        // Leaves some presets for the other editors: with a removal allowed at 8, the count never
        // falls below 7.
        if (presetCount(library) < 8)
            return;
        if (const auto at = pick(library, random)) {
            // A copy, not a reference, because removing the preset takes this very entry out of
            // the order.
            const std::string uuid = at->first->presetOrder[at->second];
            at->first->removePreset(uuid);
            // Favourites are stored in bank.json, not in the bank's own list, so that file is
            // written again when something was forgotten. It would otherwise go on naming a preset
            // that no longer exists.
            if (library.forgetRemoved())
                library.saveMeta();
        }
    }));

    // The editor's focus, with what the live model reads between reloads.
    std::size_t reloads = 0;
    while (editorsRunning.load() > 0) {
        EXPECT_TRUE(library.load(false));
        {
            // Both lookups happen under one lock. If it were released between them, the deleting
            // editor could remove the current preset and the second lookup would rightly fail.
            // There may also be no current preset at all, once that editor has removed it.
            const auto guard = library.lock();
            if (const auto current = library.getCurrentPreset()) {
                EXPECT_TRUE(library.getPreset(current->uuid).has_value());
            }
        }
        for (const std::string& bank : library.bankUuids())
            library.presetNamesOfBank(bank);
        ++reloads;
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_GT(reloads, 0u);

    // Knows only what is on disk, so a change that some command made in memory without saving
    // shows up as a difference.
    qv::PresetMenu fresh(files.roots);
    ASSERT_TRUE(fresh.load(false));
    const Json::Value memory = snapshot(library);
    Json::Value reread = snapshot(fresh);
    reread["current"] = memory["current"]; // the current preset lives in memory only
    EXPECT_EQ(reread, memory);
    // Loading once more must change nothing, the current preset included.
    ASSERT_TRUE(library.load(false));
    EXPECT_EQ(snapshot(library), memory);
}

TEST(PresetLibraryStress, UpgradesAndDownloadListsAmongCommandsAndFocusReloads)
{
    const fs::path home = freshFolder("stress-exchange");
    const fs::path documents = home / "LUMORA";
    const qv::PresetRoots roots{documents / "GlobalPresets", home / "factory"};
    const std::string factoryBank = "FAC00000-0000-0000-0000-000000000001";
    writeText(roots.factory / "bank.json", R"({"LiveBanks": [{"bank_uuid": ")" + factoryBank +
                                               R"(", "bank_name": "Factory", "bank_type": "factory"}], "Favorites": []})");
    writeText(roots.factory / factoryBank / "preset.json",
              R"({"LivePresets": [{"preset_uuid": "FAC00000-0000-0000-0000-0000000000A1", "preset_name": "f"}]})");
    writeText(roots.factory / factoryBank / "FAC00000-0000-0000-0000-0000000000A1" / "data.json", "{}");
    // The times are fixed in the file because a preset without a meta.json doesn't get the epoch
    // as its add time, and a time made up at load could differ between the two libraries compared
    // below.
    writeText(roots.factory / factoryBank / "FAC00000-0000-0000-0000-0000000000A1" / "meta.json",
              R"({"name": "f", "add_time": "2024-01-02T03:04:05.006Z", "modified_time": "2024-01-02T03:04:05.006Z"})");
    writeText(roots.factory / "version.id", "2");

    qv::PresetMenu library(roots);
    ASSERT_TRUE(library.createBank(qv::Bank::Type::user, qv::getUUID(), "mine", "", false, ""));
    // The only bank so far. It is remembered by uuid because an upgrade puts the factory bank in
    // front of it, after which index 0 means another bank.
    const std::string userBank = library.bankOrder[0];
    for (int p = 0; p < 6; ++p)
        ASSERT_TRUE(library.banks.at(userBank).createPreset(qv::getUUID(), "preset " + std::to_string(p)));
    LiveSigPathModel model;
    model.m_presetMenuManager = &library;

    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    threads.emplace_back([&] {
        for (int i = 0; i < 3; ++i) {
            // There are no module presets to refill here, so the callback is left empty. Each run
            // moves the documents folder away and builds a new one while the other threads want to
            // use it.
            qv::FactoryPresetUpgrade upgrade({documents, home / "appdata"}, library, {});
            EXPECT_TRUE(upgrade.run());
        }
        --running;
    });
    threads.emplace_back([&] {
        Json::Value list(Json::arrayValue);
        // The four entries share one name, and each must still become a preset of its own, as the
        // count at the end shows.
        for (int n = 0; n < 4; ++n) {
            Json::Value entry;
            entry["bank_id"] = userBank;
            entry["preset_name"] = "download";
            entry["preset_data"] = "{\"sigPath\": []}";
            entry["preset_meta"]["author"] = "someone";
            list.append(entry);
        }
        // With 250 steps this is 250 / 20 + 1 = 13 lists, or 52 presets; with 40 steps it is 3
        // lists, or 12 presets.
        for (int i = 0; i < kSteps / 20 + 1; ++i)
            EXPECT_TRUE(qv::shared_presets::saveDownloadList(model, library, list));
        --running;
    });
    // The seed also chooses the work: thread 5 rewrites authors and thread 6 toggles favourites.
    for (unsigned seed : {5u, 6u})
        threads.emplace_back([&, seed] {
            std::mt19937 random(seed);
            for (int i = 0; i < kSteps; ++i) {
                const auto guard = library.lock();
                // Looked up again in every step, since a pointer kept from the last one may be
                // stale after a reload or an upgrade in between.
                qv::Bank* bank = library.getBank(userBank);
                if (bank == nullptr || bank->presetOrder.empty())
                    continue;
                qv::Preset& preset = bank->presets.at(bank->presetOrder[random() % bank->presetOrder.size()]);
                if (seed == 5) {
                    preset.author = "author " + std::to_string(random() % 10);
                    preset.saveMeta();
                } else {
                    // A toggle: adding fails for a preset that is a favourite already, and only
                    // then is it removed.
                    library.addPresetToFavorite(preset.uuid) || library.removePresetFromFavorite(preset.uuid);
                }
            }
            --running;
        });

    // The result is not checked, unlike in the test above: a load is refused while bank.json is
    // missing, which can happen in the middle of an upgrade.
    while (running.load() > 0) {
        library.load(false);
        library.presetNamesOfBank(userBank);
    }
    for (auto& thread : threads)
        thread.join();

    EXPECT_FALSE(fs::exists(qv::FactoryPresetUpgrade::lockFile(home / "appdata")));
    ASSERT_TRUE(library.load(false));
    qv::PresetMenu fresh(roots);
    ASSERT_TRUE(fresh.load(false));
    const Json::Value memory = snapshot(library);
    Json::Value reread = snapshot(fresh);
    reread["current"] = memory["current"];
    EXPECT_EQ(reread, memory);
    const auto guard = library.lock();
    EXPECT_EQ(library.bankOrder, (std::vector<std::string>{factoryBank, userBank}));
    // The six presets of the start plus all downloads: 6 + 4 * 13 = 58, or 18 under
    // ThreadSanitizer. A list saved during an upgrade must be neither lost nor stored twice.
    EXPECT_EQ(library.banks.at(userBank).presetOrder.size(), 6u + 4u * (kSteps / 20 + 1));
}
