// A processor's start depends on what the user's folders hold, and the
// folders are worked out once per process, so every case constructs its
// processors in a child process of its own (a death test that exits with 0
// when the child's checks hold) over a fresh home that the parent prepared.
#include "ProcessorFakes.h"

#include "support/LogCapture.h"

#include "core/ProductConstant.h"

#include "QvAudioSDK/AudioProcessorManager/AudioProcessorManagerImpl.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Owns a temporary home and points the environment at it, so the child inherits folders that hold
// only what the test wrote. It must be constructed before inChild is called, and it removes the
// whole tree when it goes.
struct Home {
    Home()
    {
        std::string pattern = (fs::temp_directory_path() / "lumora-start-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer.
        root = ::mkdtemp(pattern.data());
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
        ::setenv("XDG_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
        // The installed module presets, through the developer switch.
        write(resources() / "FactoryModulePresets" / "Drive" / "preset.json", "{}");
        // One preset lies a level deeper and one file lies loose beside the folders, to show that
        // folders are copied with their contents and the loose file is not.
        write(resources() / "FactoryModulePresets" / "Delay" / "a" / "b.json", "{}");
        write(resources() / "FactoryModulePresets" / "loose.json", "{}");
        write(documents() / "debug.json", R"({"DEBUG_DEV_RESOURCE_PATH": ")" + resources().string() + "\"}");
    }
    ~Home()
    {
        // With an error code a failed removal is ignored; a throwing call in a destructor would
        // end the test run.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    static void write(const fs::path& file, const std::string& text)
    {
        // An output stream does not create missing folders, so they are made first. An existing
        // file is replaced.
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
    }
    fs::path documents() const { return root / "Documents" / "Quorvane" / "LUMORA"; }
    fs::path appData() const { return root / "data" / "Quorvane" / "LUMORA"; }
    fs::path resources() const { return root / "resources"; }
    fs::path root;
};

// Runs body in a child with a message thread and the fake preset library;
// the child exits with 0 when no expectation failed.
template <typename Body>
void inChild(Body body)
{
    // The body runs in a copy of the process, so failed expectations and changed variables never
    // reach the parent; only the exit code does. _Exit ends the child at once, without static
    // destructors or the JUCE shutdown, while processors local to the body have already been
    // destroyed.
    EXPECT_EXIT(
        {
            juce::ScopedJuceInitialiser_GUI juce;
            qv::setPresetMenuManagerFactory([] { return std::make_unique<FakePresetMenuManager>(); });
            body();
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace

TEST(QvAudioProcessorStart, FirstStartImportsTheFactoryBanksAndCreatesTheUserBank)
{
    Home home;
    inChild([&] {
        QvAudioProcessor processor;
        // The order matters: the bundled banks are copied into the documents before load reads
        // them, and the user bank is created after that.
        EXPECT_EQ(FakePresetMenuManager::calls(),
                  (std::vector<std::string>{"importBundleBanksToDoc", "load(false)", "createBank(1,36,User,,local,)",
                                            "loadFactoryLibrary"}));
        EXPECT_TRUE(fs::exists(home.documents() / "ModulePresets" / "Drive" / "preset.json"));
        EXPECT_TRUE(fs::exists(home.documents() / "ModulePresets" / "Delay" / "a" / "b.json"));
        EXPECT_FALSE(fs::exists(home.documents() / "ModulePresets" / "loose.json"));
        EXPECT_TRUE(fs::is_directory(home.root / "state" / "Quorvane" / "LUMORA"));
    });
}

TEST(QvAudioProcessorStart, LaterStartsOnlyLoadTheLibraryAndLeaveModulePresets)
{
    Home home;
    // The two folders are left empty: their presence alone marks a later start, which imports no
    // banks and copies no module presets.
    fs::create_directories(home.documents() / "GlobalPresets");
    fs::create_directories(home.documents() / "ModulePresets");
    inChild([&] {
        QvAudioProcessor processor;
        EXPECT_EQ(FakePresetMenuManager::calls(), (std::vector<std::string>{"load(false)", "loadFactoryLibrary"}));
        EXPECT_TRUE(fs::is_empty(home.documents() / "ModulePresets"));
    });
}

TEST(QvAudioProcessorStart, SecondProcessorSkipsTheSetUpAndBuildsAtTheLastPreparedRate)
{
    Home home;
    inChild([&] {
        QvAudioProcessor first;
        first.setPlayConfigDetails(2, 2, 96000.0, 256);
        first.prepareToPlay(96000.0, 256);
        // Starts capturing after the first processor is built, so any set-up line found below
        // would have come from the second.
        LogCapture log;
        QvAudioProcessor second;
        // The second processor is never prepared itself, so a rate of 96000 can only have come
        // from the first one's prepareToPlay.
        const auto& engine = static_cast<qv::tarn::AudioProcessorManagerImpl&>(*second.engine());
        EXPECT_EQ(engine.systemParam().sampleRate, 96000);
        // 28800 samples are 0.3 seconds at 96000 Hz, so the offline buffer was sized for the
        // carried-over rate too.
        EXPECT_EQ(second.offlineRenderer().buffer.numSamples(), 28800);
        // The one-time set-up writes the log banner and the sink lines once.
        EXPECT_TRUE(log.startingWith("INFO|sentry").empty());
    });
}

TEST(QvAudioProcessorStart, MissingMidiMappingRunsWithTheDefaults)
{
    Home home;
    inChild([&] {
        QvAudioProcessor processor;
        // The path is set although the home holds no such file, and the defaults listen on all 16
        // MIDI channels.
        EXPECT_EQ(processor.midiProcessor().path(), (home.documents() / "midi.json").string());
        EXPECT_EQ(processor.midiProcessor().settings()["listen_channels"].size(), 16u);
    });
}

TEST(QvAudioProcessorStart, MidiBehavioursAreRebuiltAroundTheEditor)
{
    Home home;
    // Only channel 1 is listened to, and controllers 1, 2 and 3 each name one behaviour, which the
    // events below address by number.
    Home::write(home.documents() / "midi.json",
                R"({"listen_channels": [1], "control_number": {"1": ["preset.bank+"], "2": ["utility.tuner"], "3": ["switch.ch2"]}})");
    inChild([&] {
        QvAudioProcessor processor;
        juce::MidiBuffer tuner;
        // The controller value is 0, and the tuner still toggles: it goes on with the first pass
        // and off with the second pass of the same buffer.
        tuner.addEvent(juce::MidiMessage::controllerEvent(1, 2, 0), 0);
        processor.midiProcessor().ProcessMidi(tuner);
        EXPECT_TRUE(processor.engine()->isTunerOn()) << "acts without an editor";
        processor.midiProcessor().ProcessMidi(tuner);
        EXPECT_FALSE(processor.engine()->isTunerOn());

        // Attached only after the tuner checks, so the same mapping is seen working first without
        // and then with an editor.
        FakeEditor* editor = attachFakeEditor(processor);
        ASSERT_NE(editor, nullptr);
        juce::MidiBuffer bank;
        bank.addEvent(juce::MidiMessage::controllerEvent(1, 1, 127), 0);
        // Both events travel in one buffer, at samples 0 and 1, and each must produce its own
        // message.
        bank.addEvent(juce::MidiMessage::controllerEvent(1, 3, 127), 1);
        processor.midiProcessor().ProcessMidi(bank);
        EXPECT_TRUE(editor->has("message preset.bank+ null"));
        EXPECT_TRUE(editor->has("message switch.ch2 null"));
        EXPECT_TRUE(editor->has("midi 1 127")) << "the editor's controller hook";
    });
}

// The upgrade lock names the folder to copy over the documents folder.
TEST(QvAudioProcessorStart, InterruptedUpgradeRestoresOnlyTheDocumentsBackup)
{
    // Each row gives the lock's text and the state expected on disk after one start. The lock is
    // built by a function because its text depends on the row's temporary home.
    struct Row {
        const char* name;
        // The lock's text given the backup folder and the home.
        std::function<std::string(const fs::path& backup, const Home&)> lock;
        bool makeBackup;
        bool restored;  // the documents folder now holds the backup's file
        bool lockKept;
        bool backupKept;
    };
    const std::string uuid = "0A1B2C3D-0000-4000-8000-00000000ABCD";
    const Row rows[] = {
        {"backup restored", [](const fs::path& b, const Home&) { return R"({"backupPresetFolderPath": ")" + b.string() + "\"}"; },
         true, true, false, false},
        {"backup missing", [](const fs::path& b, const Home&) { return R"({"backupPresetFolderPath": ")" + b.string() + "\"}"; },
         false, false, false, false},
        {"lock not JSON", [](const fs::path&, const Home&) { return std::string("{oops"); }, true, false, true, true},
        {"other folder refused",
         [](const fs::path&, const Home& h) { return R"({"backupPresetFolderPath": ")" + (h.root / "elsewhere").string() + "\"}"; },
         true, false, false, true},
        {"relative path refused", [](const fs::path&, const Home&) { return std::string(R"({"backupPresetFolderPath": "x"})"); },
         true, false, false, true},
        {"link refused",
         [](const fs::path&, const Home& h) {
             // The link's name follows the backup pattern and it sits in the right place, so only
             // the fact that it is a link can refuse it. It is created while the lock text is
             // built, before the child starts.
             const fs::path link = h.documents().parent_path() / ("LUMORA_BACKUP-0A1B2C3D-0000-4000-8000-00000000ABCE");
             fs::create_directory_symlink(h.root / "elsewhere", link);
             return R"({"backupPresetFolderPath": ")" + link.string() + "\"}";
         },
         true, false, false, true},
    };
    // Each row gets its own home, so a lock or backup that one row leaves behind cannot affect the
    // next.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Home home;
        // A backup lies beside the documents folder, not in it, and is named by a fixed prefix and
        // a uuid.
        const fs::path backup = home.documents().parent_path() / ("LUMORA_BACKUP-" + uuid);
        if (row.makeBackup) {
            Home::write(backup / "from-backup.txt", "b");
            // A restore replaces the documents folder, debug.json included, so the backup carries
            // its own copy to keep the resource path in force.
            Home::write(backup / "debug.json", R"({"DEBUG_DEV_RESOURCE_PATH": ")" + home.resources().string() + "\"}");
            Home::write(home.root / "elsewhere" / "from-elsewhere.txt", "e");
        }
        Home::write(home.documents() / "user.txt", "u");
        const fs::path lock = home.appData() / ".qv_upgrade_lock";
        Home::write(lock, row.lock(backup, home));
        // The child only starts and ends a processor. Its effects are files, which the parent can
        // examine after the child has gone.
        inChild([] { QvAudioProcessor processor; });
        EXPECT_EQ(fs::exists(home.documents() / "from-backup.txt"), row.restored);
        // The user's file must disappear exactly when the backup is restored, which shows a
        // replacement and not a merge of the two folders.
        EXPECT_EQ(fs::exists(home.documents() / "user.txt"), !row.restored);
        // Only a lock that cannot be parsed stays. A missing backup or a refused path still
        // removes it, so the next start does not try again.
        EXPECT_EQ(fs::exists(lock), row.lockKept);
        EXPECT_EQ(fs::exists(backup), row.backupKept && row.makeBackup);
        // The other folder exists only in rows that make a backup. Its file must still be there
        // even when the lock names that folder or links to it.
        EXPECT_TRUE(fs::exists(home.root / "elsewhere" / "from-elsewhere.txt") || !row.makeBackup);
    }
}
