/*
 * Drives the guitar modelling commands through a whole editor. One test breaks and then repairs
 * the preset list on disk and watches the log to see when focus reads it again. The other starts
 * and stops the input monitor, whose events arrive from a second thread, and checks that none
 * comes after the editor is gone.
 */
#include "EditorRig.h"

#include "TemporaryHome.h"

#include "support/LogCapture.h"

#include "core/ProcessSetUp.h"
#include "core/ProductConstant.h"
#include "core/QvModel/AppModel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

fs::path listFolder()
{
    return product_constant::docModulePresetsPath() / "tarn.guitarmodeling";
}

fs::path listFile(const std::string& name)
{
    return listFolder() / name;
}

} // namespace

TEST(QvAudioEditor, FocusReadsAGuitarModellingListAgainUntilItsFileIsRepaired)
{
    fs::remove_all(listFolder());
    // The array is never closed, so parsing this text fails.
    testfiles::writeText(listFile("PresetList.json"), R"({"GuitarModelingPresetList": [)");
    // Declared outside the block so that the rig outlives the capture that watches its
    // construction.
    std::unique_ptr<EditorRig> rig;
    {
        // The process's own sinks go in once, with its first processor; they
        // must not replace the capture below when this test runs alone.
        qv::setUpProcessOnce("TestHost");
        LogCapture log;
        rig = std::make_unique<EditorRig>();
        EXPECT_EQ(log.startingWith("ERROR|preset|PresetList.json ").size(), 1u);
    }
    QvAudioEditor& editor = rig->make();
    // The file is not touched between the rounds, so an unchanged time stamp must not stop a
    // failed read from being tried again: each focus logs one new error.
    for (int focus = 0; focus < 2; ++focus) {
        LogCapture log;
        editor.focusGained(juce::Component::focusChangedDirectly);
        EXPECT_EQ(log.startingWith("ERROR|preset|PresetList.json ").size(), 1u) << focus;
    }

    testfiles::writeText(listFile("PresetList.json"), R"({"GuitarModelingPresetList": [{"presetId": "p"}]})");
    // Moves the time stamp on by two seconds, so the repaired file counts as changed even where
    // file times are coarse.
    fs::last_write_time(listFile("PresetList.json"), fs::last_write_time(listFile("PresetList.json")) + 2s);
    LogCapture log;
    editor.focusGained(juce::Component::focusChangedDirectly);
    editor.focusGained(juce::Component::focusChangedDirectly);
    EXPECT_TRUE(log.startingWith("ERROR|preset|").empty());
    EXPECT_EQ(rig->command("GuitarModeling.GetPresetList"), "[\n   {\n      \"presetId\" : \"p\"\n   }\n]\n");
    rig.reset();
    fs::remove_all(listFolder());
}

TEST(QvAudioEditor, TheInputMonitorStopsAtOnceOnTheMessageThreadAndWithTheEditor)
{
    EditorRig rig;
    rig.make();
    const std::string event = "script Native.onNativeNotify('onWaveformFeedbackStatus',";
    const auto events = [&] {
        size_t n = 0;
        for (const auto& entry : rig.webview->entries())
            n += entry.rfind(event, 0) == 0 ? 1 : 0;
        return n;
    };
    EXPECT_EQ(rig.command("GuitarModeling.StartMonitorInputSound"), "true\n");
    // Sleeping dispatches no messages, so the event has to come from another thread. The wait
    // gives up after about 3 s.
    for (int waited = 0; events() == 0 && waited < 3000; waited += 10)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(events(), 1u);

    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_EQ(rig.command("GuitarModeling.StopMonitorInputSound"), "true\n");
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, 100ms);

    // A monitor still running when the editor goes ends before the web view.
    EXPECT_EQ(rig.command("GuitarModeling.StartMonitorInputSound"), "true\n");
    rig.processor.reset();
    const auto entries = rig.webview->entries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.back(), "destroyed");
    // Leaves time for a late event to show. The count stays at the first monitor's 1, so the
    // second one sent nothing.
    std::this_thread::sleep_for(600ms);
    EXPECT_EQ(events(), 1u);
}
