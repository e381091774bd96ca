/*
 * Checks the application model's tree as JSON: its nesting, a full save and restore, and a restore
 * from incomplete data. The fixture links the live model to the rig's path and library and the
 * other models to fake blocks. Each test then changes models, serializes the tree or restores it,
 * and compares values, events or the JSON itself.
 */
#include "ModelRig.h"

#include "core/QvModel/AppModel.h"
#include "core/QvModel/PresetText.h"

#include "../../QvAudioSDK/QvModelBase/ModelFakes.h"

#include <gtest/gtest.h>

using modelrig::ModelRig;

namespace {

// The application model with the live model of the rig's path and library.
class App : public ::testing::Test, protected ModelRig {
protected:
    App()
    {
        // The order matters: the tree has to exist before its models are linked, and the live
        // model needs its path, its library and the installed default before it can load that
        // preset.
        app.init();
        LiveSigPathModel* live = app.project()->liveSigPath();
        live->m_liveSigPath = &path;
        live->m_presetMenuManager = &library;
        installBundleDefault();
        live->loadBundleDefaultPreset();
        app.bottomBar()->inputLevel()->setCore(&input);
        app.bottomBar()->outputLevel()->setCore(&output);
        app.project()->guitarModeling()->setCore(&modeling);
    }
    AppModel app;
    modeltest::FakeBlock input{3}, output{3}, modeling{4};
};

} // namespace

TEST_F(App, TreeNamesAndJsonNesting)
{
    EXPECT_EQ(app.description(), "Tarn Desktop");
    EXPECT_EQ(app.project()->description(), "Project");
    EXPECT_EQ(app.bottomBar()->description(), "BottomBarModel");
    const Json::Value json = app.serializeToJson();
    // JsonCpp returns member names sorted, so this list says nothing about the order of saving or
    // restoring.
    EXPECT_EQ(json.getMemberNames(), (std::vector<std::string>{"bottomBar", "project"}));
    EXPECT_EQ(json["project"].getMemberNames(), (std::vector<std::string>{"guitarModeling", "liveSigPath"}));
    // Nothing highlighted after start-up: only the document.
    EXPECT_EQ(json["project"]["liveSigPath"].getMemberNames(), std::vector<std::string>{"presetData"});
}

TEST_F(App, RoundTripIsStableAndRestoresTheProjectBeforeTheBottomBar)
{
    LiveSigPathModel* live = app.project()->liveSigPath();
    ASSERT_TRUE(live->loadPresetFromString(qv::compactJsonLine(preset("Stage", 90.0f, "STAGE-ID"))));
    app.bottomBar()->outputLevel()->set("level", __QvValue__(0.4f));
    modeling.values = {0.1f, 0.2f, 0.3f, 0.4f};
    app.project()->guitarModeling()->manager().setCurrentPresetId("gm");
    const Json::Value first = app.serializeToJson();

    // Restore into a changed tree, recording the order of the restores.
    std::vector<std::string> order;
    live->on("didDeserializeJson", this, [&](std::string, void*, const QvArguments&) { order.push_back("chain"); });
    app.bottomBar()->outputLevel()->on("change:level", this, [&](std::string, void*, const QvArguments&) {
        order.push_back("level");
    });
    // Every value to be restored first gets a different one, 70 for 90 bpm and 0.9 for 0.4, so
    // that a restore that does nothing cannot pass.
    ASSERT_TRUE(live->loadPresetFromString(qv::compactJsonLine(preset("Other", 70.0f))));
    app.bottomBar()->outputLevel()->set("level", __QvValue__(0.9f));
    // The changes just made may have fired the same handlers; only events from the restore may
    // count.
    order.clear();
    app.deserializeJson(first);
    // "bottomBar" sorts before "project" in the JSON, so the restore must name its order instead
    // of walking the members.
    EXPECT_EQ(order, (std::vector<std::string>{"chain", "level"}));
    EXPECT_FLOAT_EQ(live->getBpm(), 90.0f);
    EXPECT_EQ(app.serializeToJson(), first);
}

TEST_F(App, MissingMembersLeaveTheirModelsAloneButTheBottomBarStillRestores)
{
    LiveSigPathModel* live = app.project()->liveSigPath();
    ASSERT_TRUE(live->loadPresetFromString(qv::compactJsonLine(preset("Keep", 85.0f))));
    // Set to true so that the clearing checked at the end is visible.
    app.bottomBar()->set("inputLevelLock", __QvValue__(true));

    Json::Value state;
    // "project" is present but lacks "liveSigPath", so the preset with its 85 bpm has to survive.
    state["project"]["unknown"] = 1;
    state["ignored"] = true;
    app.deserializeJson(state);
    EXPECT_FLOAT_EQ(live->getBpm(), 85.0f);
    // "bottomBar" missing: restored from null, which clears the lock only.
    EXPECT_EQ(app.serializeToJson()["bottomBar"]["inputLevelLock"], false);
}
