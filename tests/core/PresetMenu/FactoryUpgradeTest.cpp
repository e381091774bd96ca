/*
 * Runs the factory-preset upgrade on a real folder tree and compares what it leaves on disk with a
 * picture taken before. The fixture writes a factory set and a user's documents folder, records
 * that folder as a map from path to content, and then loads the library. The tests cover a full
 * run, a run that fails part way, a run refused by a lock file, a run with no documents folder,
 * and runs whose process ends between steps. Where nothing may change, the tests demand the same
 * map again, no backup folder beside the documents and, unless the lock was there beforehand, no
 * lock file.
 */
#include "LibraryFiles.h"

#include "core/PresetMenu/FactoryUpgrade.h"
#include "core/PresetMenu/PresetFolders.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace libraryfiles;
using Step = qv::FactoryPresetUpgrade::Step;

namespace {

const std::string F1 = bankUuid(1), F2 = bankUuid(2), U1 = bankUuid(3), OLD = bankUuid(4), F9 = bankUuid(5);
const std::string P1 = presetUuid(1), P2 = presetUuid(2), P3 = presetUuid(3);

// The display order is 0 in every entry written here, so any other number found after an upgrade
// was given by the upgrade.
std::string bankEntry(const std::string& uuid, const std::string& name, const std::string& type)
{
    return R"({"bank_uuid": ")" + uuid + R"(", "bank_name": ")" + name + R"(", "bank_type": ")" + type +
           R"(", "display_order": 0})";
}

// Every file, folder and link below the folder: its content, "<folder>" or
// "-> <target>".
std::map<std::string, std::string> tree(const fs::path& folder)
{
    std::map<std::string, std::string> items;
    std::error_code ec;
    // Errors go into ec and end the walk without a throw, so a missing folder gives an empty map.
    // That can't pass for the recorded picture, which has entries. The iterator doesn't descend
    // through links to folders.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().lexically_relative(folder).string();
        // The link test has to come first: is_directory follows a link, so a link to a folder
        // would otherwise be recorded as a folder and its target would go unchecked.
        if (it->is_symlink())
            items[name] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            items[name] = "<folder>";
        else
            items[name] = readText(it->path());
    }
    return items;
}

// The installed factory set: banks F1 and F2 (factory) and F9 (a user bank
// of the bundle), version 2.0. The user's documents: the old factory banks
// F1 and OLD, the user bank U1, favourite P3, module presets, neural models,
// settings files and a link.
struct Upgrade : testing::Test {
    Upgrade()
    {
        const fs::path factory = home / "factory";
        writeText(factory / "bank.json", "{\"LiveBanks\": [" + bankEntry(F1, "Factory 1", "factory") + ", " +
                                             bankEntry(F9, "Bundled user", "user") + ", " +
                                             bankEntry(F2, "Factory 2", "factory") + "], \"Favorites\": []}");
        writeText(factory / F1 / "preset.json", "{\"LivePresets\": [{\"preset_uuid\": \"" + P1 + "\"}]}");
        writeText(factory / F1 / P1 / "data.json", "new factory sound");
        writeText(factory / F2 / "preset.json", "{\"LivePresets\": [{\"preset_uuid\": \"" + P2 + "\"}]}");
        writeText(factory / F2 / P2 / "data.json", "second factory sound");
        writeText(factory / F9 / "preset.json", "{\"LivePresets\": []}");
        // The line break is part of the fixture: the test expects "2.0\n" in the user's folder
        // afterwards, so the version must arrive byte for byte and not trimmed.
        writeText(factory / "version.id", "2.0\n");

        const fs::path presets = documents / "GlobalPresets";
        writeText(presets / "bank.json", "{\"LiveBanks\": [" + bankEntry(F1, "Factory 1", "factory") + ", " +
                                             bankEntry(OLD, "Retired", "factory") + ", " +
                                             bankEntry(U1, "Mine", "user") + "], \"Favorites\": [\"" + P3 + "\"]}");
        writeText(presets / F1 / "preset.json", "{\"LivePresets\": [{\"preset_uuid\": \"" + P1 + "\"}]}");
        writeText(presets / F1 / P1 / "data.json", "old factory sound");
        // Exists in the user's copy of F1 but not in the factory's, which tells replacing a bank
        // from merging into it.
        writeText(presets / F1 / "stale.txt", "gone after the upgrade");
        writeText(presets / OLD / "preset.json", "{\"LivePresets\": []}");
        writeText(presets / U1 / "preset.json", "{\"LivePresets\": [{\"preset_uuid\": \"" + P3 + "\"}]}");
        writeText(presets / U1 / P3 / "data.json", "my sound");
        writeText(presets / "version.id", "1.0");
        writeText(documents / "ModulePresets" / "tarn.guitarmodeling" / "mine.json", "my guitar");
        writeText(documents / "ModulePresets" / "Reverb" / "mine.json", "my reverb");
        writeText(documents / "nam_models" / "amp.nam", "weights");
        writeText(documents / ".qvlumora_user_setting", "{}");
        writeText(documents / "midi.json", "{}");
        // The target is relative and is compared as text, so a link that was resolved or rewritten
        // on its way back would show up as a difference.
        fs::create_symlink("midi.json", documents / "midi-link.json");
        // Taken before the load, so a load that rewrote any of the user's files would also fail
        // the comparisons with this picture.
        original = tree(documents);
        EXPECT_TRUE(library.load(false));
    }

    qv::FactoryPresetUpgrade upgrade()
    {
        // The callback writes only when the ModulePresets folder is missing. The fixture creates
        // that folder, so factory.json can appear only if the upgrade had taken the user's folder
        // away before calling back. The lambda holds this, so the returned object must not outlive
        // the fixture.
        return qv::FactoryPresetUpgrade(folders, library, [this] {
            // The installed module presets, as the processor refills them.
            if (!fs::exists(documents / "ModulePresets"))
                writeText(documents / "ModulePresets" / "Reverb" / "factory.json", "factory reverb");
        });
    }
    std::vector<fs::path> backups() const
    {
        // Backups are looked for beside the documents folder, not in it. The parent folder must
        // exist, because this iterator throws otherwise; it does even after a test has removed the
        // documents folder itself.
        std::vector<fs::path> found;
        for (const auto& item : fs::directory_iterator(documents.parent_path()))
            if (item.path().filename().string().starts_with("LUMORA_BACKUP-"))
                found.push_back(item.path());
        return found;
    }
    fs::path lock() const { return qv::FactoryPresetUpgrade::lockFile(folders.appData); }

    // The order of these members matters, since each of the next ones is built from those above
    // it: documents from home, folders from documents, and the library's roots from both. The
    // library is constructed while the roots are still empty and is loaded at the end of the
    // constructor.
    fs::path home = freshFolder("upgrade");
    fs::path documents = home / "Quorvane" / "LUMORA";
    qv::UpgradeFolders folders{documents, home / "appdata"};
    qv::PresetMenu library{qv::PresetRoots{documents / "GlobalPresets", home / "factory"}};
    std::map<std::string, std::string> original;
};

} // namespace

TEST_F(Upgrade, InstallsTheFactoryBanksAndBringsBackEverythingOfTheUser)
{
    ASSERT_TRUE(upgrade().run());
    const fs::path presets = documents / "GlobalPresets";
    EXPECT_EQ(readText(presets / F1 / P1 / "data.json"), "new factory sound");
    EXPECT_FALSE(fs::exists(presets / F1 / "stale.txt")) << "a factory bank is replaced, not merged";
    EXPECT_TRUE(fs::exists(presets / F2 / P2 / "data.json"));
    // F9 comes with the factory set but has the type "user", so it is not installed. OLD on the
    // next line is the reverse case: it was the user's, but has the type "factory" and is gone
    // from the new set, so it is not brought back.
    EXPECT_FALSE(fs::exists(presets / F9));
    EXPECT_FALSE(fs::exists(presets / OLD));
    EXPECT_EQ(readText(presets / U1 / P3 / "data.json"), "my sound");
    EXPECT_EQ(readText(presets / "version.id"), "2.0\n");

    const Json::Value list = parse(readText(presets / "bank.json"));
    ASSERT_EQ(list["LiveBanks"].size(), 3u);
    EXPECT_EQ(list["LiveBanks"][0]["bank_uuid"], F1);
    EXPECT_EQ(list["LiveBanks"][1]["bank_uuid"], F2);
    EXPECT_EQ(list["LiveBanks"][2]["bank_uuid"], U1);
    // Written as 0 in the fixture and now 2: the merged list is F1, F2, U1, with the factory banks
    // first and numbered by position.
    EXPECT_EQ(list["LiveBanks"][2]["display_order"].asUInt(), 2u);
    EXPECT_EQ(list["Favorites"], parse("[\"" + P3 + "\"]"));

    EXPECT_EQ(readText(documents / "ModulePresets" / "tarn.guitarmodeling" / "mine.json"), "my guitar");
    EXPECT_EQ(readText(documents / "ModulePresets" / "Reverb" / "mine.json"), "my reverb");
    // Lies beside the user's mine.json, so the refilled folder and the user's files are merged
    // here, unlike the factory banks.
    EXPECT_EQ(readText(documents / "ModulePresets" / "Reverb" / "factory.json"), "factory reverb");
    EXPECT_EQ(readText(documents / "nam_models" / "amp.nam"), "weights");
    EXPECT_TRUE(fs::exists(documents / ".qvlumora_user_setting"));
    EXPECT_EQ(fs::read_symlink(documents / "midi-link.json"), "midi.json");

    EXPECT_FALSE(fs::exists(lock()));
    ASSERT_EQ(backups().size(), 1u);
    EXPECT_EQ(tree(backups()[0]), original) << "the backup stays as the user's folder was";
    // This guard lives to the end of the test, so the second run below happens while this thread
    // holds the library's lock.
    const auto guard = library.lock();
    EXPECT_EQ(library.bankOrder, (std::vector<std::string>{F1, F2, U1}));

    // A second run makes a backup of its own.
    EXPECT_TRUE(upgrade().run());
    // Two folders, not one: the second backup has to find a name of its own even when it follows
    // the first at once.
    EXPECT_EQ(backups().size(), 2u);
}

TEST_F(Upgrade, AMissingVersionRollsBackToTheSameBytes)
{
    // In the order of the steps the version is copied after the documents were moved and the
    // factory banks were copied, so this failure comes late and the rollback has real work to
    // undo.
    fs::remove(home / "factory" / "version.id");
    ASSERT_FALSE(upgrade().run());
    EXPECT_EQ(tree(documents), original);
    EXPECT_TRUE(backups().empty());
    EXPECT_FALSE(fs::exists(lock()));
}

TEST_F(Upgrade, ALockAlreadyThereRefusesTheRun)
{
    // Stands for another run in progress. A refused run must change nothing, and that includes
    // making no backup.
    writeText(lock(), "");
    EXPECT_FALSE(upgrade().run());
    EXPECT_EQ(tree(documents), original);
    EXPECT_TRUE(backups().empty());
    EXPECT_EQ(readText(lock()), "");
}

TEST_F(Upgrade, WithoutADocumentsFolderAFreshOneIsBuilt)
{
    // With no documents to move away there is nothing to back up, yet the run still succeeds and
    // installs the factory banks.
    fs::remove_all(documents);
    ASSERT_TRUE(upgrade().run());
    EXPECT_TRUE(fs::exists(documents / "GlobalPresets" / F2 / P2 / "data.json"));
    EXPECT_TRUE(backups().empty());
    EXPECT_FALSE(fs::exists(lock()));
}

// The process ends after each step in turn; the next start puts the user's
// folder back exactly and removes the lock and the backup.
TEST_F(Upgrade, ARunCutOffAfterAnyStepIsUndoneAtTheNextStart)
{
    for (const Step step : {Step::locked, Step::moved, Step::modulePresetsRefilled, Step::factoryBanksCopied,
                            Step::versionCopied, Step::userDataRestored}) {
        SCOPED_TRACE(static_cast<int>(step));
        // A child process is used so that the cut-off run can really end. It works on the same
        // files as the parent but on its own copy of the fixture's memory, so the parent's library
        // never sees the run.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            qv::FactoryPresetUpgrade cut = upgrade();
            // _exit ends the process without running destructors or exit handlers, so no cleanup
            // of the upgrade can hide what a sudden end leaves on disk.
            cut.afterStep = [step](Step done) {
                if (done == step)
                    _exit(0);
            };
            cut.run();
            // Reached only when the awaited step was never reported. The parent accepts nothing
            // but exit code 0, so a step that is skipped fails the test.
            _exit(1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ASSERT_TRUE(fs::exists(lock()));
        // Takes the folders alone, so the recovery has to work from what is on disk. The state it
        // restores is also the starting point for the next step in the loop.
        qv::recoverInterruptedUpgrade(folders);
        EXPECT_EQ(tree(documents), original);
        EXPECT_FALSE(fs::exists(lock()));
        EXPECT_TRUE(backups().empty());
    }
}
