/*
 * Drives BpmManager through tempo requests, host updates and mode changes, and checks three
 * outcomes separately: what reached the engine, what getStatus reports and which statuses were
 * sent out. The fixture wires the manager to a FakeEngine that records applied tempos, a
 * LiveSigPathModel that holds the preset's tempo, and a callback that appends to a list. Engine
 * calls and notifications are counted apart because the manager can do one without the other. The
 * last test uses no fixture and covers the text forms of the enumerations and the serialised
 * state.
 */
#include "FakeEngine.h"

#include "support/LogCapture.h"

#include "core/JsonHelpers.h"
#include "core/Processor/BpmManager.h"
#include "core/QvModel/LiveSigPathModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct BpmManagerTest : testing::Test {
    BpmManagerTest()
    {
        live.init();
        // The status becomes JSON at the moment of the call, so an entry keeps what was told then,
        // whatever the manager does later.
        manager.statusCallback = [this](const BpmManager::Status& status) { notified.push_back(toJson(status)); };
    }

    FakeEngine engine;
    LiveSigPathModel live;
    BpmManager manager;
    std::vector<nlohmann::json> notified;
};

} // namespace

TEST_F(BpmManagerTest, OutOfRangeTempoIsAppliedClampedAndStillReportedUnsupported)
{
    // The requested tempo is kept apart from the applied one because the two differ for a refused
    // value: 500 reaches the engine as 400, while the status still says 500.
    struct Row {
        float bpm;
        double applied;
        const char* statusJson;
    };
    const Row rows[] = {
        {500.0f, 400.0, R"({"bpm":500.0,"error":"UNSUPPORTED_BPM","mode":"preset"})"},
        {30.0f, 40.0, R"({"bpm":30.0,"error":"UNSUPPORTED_BPM","mode":"preset"})"},
        {std::nanf(""), 120.0, R"({"bpm":null,"error":"UNSUPPORTED_BPM","mode":"preset"})"},
        {400.0f, 400.0, R"({"bpm":400.0,"mode":"preset"})"},
        {40.0f, 40.0, R"({"bpm":40.0,"mode":"preset"})"},
    };
    // The rows share one manager and one engine, so the applied list grows and only its last entry
    // belongs to the current row. The log capture is new for each row, which keeps an earlier
    // warning from counting again.
    for (const Row& row : rows) {
        LogCapture log;
        manager.setAndApplyBpm(row.bpm, &engine);
        EXPECT_EQ(engine.applied.back(), row.applied) << row.bpm;
        // The range includes its ends: 40 and 400 carry no error. NaN has no JSON number, so its
        // status dumps as null, while the engine gets 120.
        EXPECT_EQ(toJson(manager.getStatus()).dump(), row.statusJson);
        const bool warned = !log.startingWith("WARN|audio|unsupported BPM: ").empty();
        // NaN compares unequal to any number, so the NaN row expects a warning through the same
        // test as 500 against 400. For 40 and 400 both sides are equal and no warning may appear.
        EXPECT_EQ(warned, row.applied != row.bpm) << row.bpm;
    }
    EXPECT_TRUE(notified.empty()); // applying alone tells nobody
}

TEST_F(BpmManagerTest, UnsupportedTempoWarningGoesToTheInstalledReporter)
{
    std::vector<float> reported;
    // An installed reporter takes the place of the log line: it gets the requested 500, not the
    // clamped 400, and the log must stay without the warning.
    manager.unsupportedBpmReporter = [&](float bpm) { reported.push_back(bpm); };
    LogCapture log;
    manager.setAndApplyBpm(500.0f, &engine);
    EXPECT_EQ(reported, std::vector<float>{500.0f});
    EXPECT_TRUE(log.startingWith("WARN|audio|unsupported").empty());
}

TEST_F(BpmManagerTest, HostModeWithoutHostTempoReportsNullAndUnavailable)
{
    // No host tempo has been seen yet, so the switch notifies about the mode but has nothing to
    // hand to the engine. The missing update that follows adds neither a call nor a notification.
    manager.setHostMode(&engine);
    manager.updateHostBpm(std::nullopt, &engine);
    EXPECT_EQ(toJson(manager.getStatus()).dump(), R"({"bpm":null,"error":"HOST_BPM_UNAVAILABLE","mode":"host"})");
    EXPECT_TRUE(engine.applied.empty());
    ASSERT_EQ(notified.size(), 1u); // the mode change
}

TEST_F(BpmManagerTest, HostTempoChangeAppliesAndNotifiesOnce)
{
    manager.setHostMode(&engine);
    // Drops the entry made by the mode change, so the counts below cover tempo updates alone.
    notified.clear();
    manager.updateHostBpm(120.0f, &engine);
    manager.updateHostBpm(121.0f, &engine);
    manager.updateHostBpm(121.0f, &engine);
    manager.updateHostBpm(121.0f, &engine);
    // Four updates give two engine calls: 120, then 121, and the two repeats of 121 are dropped
    // because the tempo did not change.
    EXPECT_EQ(engine.applied, (std::vector<double>{120.0, 121.0}));
    ASSERT_EQ(notified.size(), 2u);
    EXPECT_EQ(notified.back().dump(), R"({"bpm":121.0,"mode":"host"})");

    // The host stops reporting: nothing is applied or told, the engine keeps 121.
    manager.updateHostBpm(std::nullopt, &engine);
    EXPECT_EQ(notified.size(), 2u);
    EXPECT_EQ(engine.getBpm(), 121.0);
    // The lost host tempo shows only to a caller that asks for the status, since the callback
    // stayed silent.
    EXPECT_EQ(manager.getStatus().error, BpmManager::Error::HOST_BPM_UNAVAILABLE);
}

TEST_F(BpmManagerTest, HostTempoIsRememberedInPresetModeAndAppliedOnSwitch)
{
    // The manager starts in preset mode, where a host tempo is stored but must not override the
    // preset's. The later switch finds 133 and applies it without a new host update.
    manager.updateHostBpm(133.0f, &engine);
    EXPECT_TRUE(engine.applied.empty());
    manager.setHostMode(&engine);
    EXPECT_EQ(engine.applied, std::vector<double>{133.0});
    manager.setHostMode(&engine); // already host: nothing
    EXPECT_EQ(notified.size(), 1u);
}

TEST_F(BpmManagerTest, PresetModeWithTempoSetsEngineAndPresetWithoutTempoNothing)
{
    // The mode is already preset here, so the notification comes from the tempo itself. A valid
    // tempo is written to both the engine and the live model, which keeps the preset in step with
    // what is heard.
    manager.setPresetMode(&engine, live, 90.0f);
    EXPECT_EQ(engine.applied, std::vector<double>{90.0});
    EXPECT_EQ(live.getBpm(), 90.0f);
    ASSERT_EQ(notified.size(), 1u);
    EXPECT_EQ(notified[0].dump(), R"({"bpm":90.0,"mode":"preset"})");

    manager.setPresetMode(&engine, live, std::nullopt);
    manager.setPresetMode(&engine, live, 500.0f); // out of range: ignored
    // Neither call may add anything: without a tempo there is no change to make, and 500 is
    // dropped here rather than clamped, unlike in setAndApplyBpm.
    EXPECT_EQ(engine.applied.size(), 1u);
    EXPECT_EQ(notified.size(), 1u);
}

TEST_F(BpmManagerTest, LeavingHostModeAppliesThePresetTempo)
{
    live.setBpm(99.0f);
    manager.setHostMode(&engine);
    notified.clear();
    // The same call without a tempo does nothing when the mode is already preset. Here the mode
    // really changes, so the manager falls back to the 99 held by the live model and notifies
    // once.
    manager.setPresetMode(&engine, live, std::nullopt);
    EXPECT_EQ(engine.applied.back(), 99.0);
    EXPECT_EQ(notified.size(), 1u);
}

TEST_F(BpmManagerTest, PresetLoadInHostModeLeavesTheEngineTempo)
{
    live.setBpm(90.0f);
    manager.applyPresetBpm(&engine, live);
    EXPECT_EQ(engine.applied, std::vector<double>{90.0});
    manager.setHostMode(&engine);
    live.setBpm(150.0f);
    // In host mode the host owns the tempo, so loading a preset with 150 must leave the engine at
    // the earlier 90.
    manager.applyPresetBpm(&engine, live);
    EXPECT_EQ(engine.applied, std::vector<double>{90.0});
}

TEST_F(BpmManagerTest, GlobalModeIsRefusedEverywhere)
{
    LogCapture log;
    manager.setGlobalMode();
    manager.deserialize(nlohmann::json::parse(R"({"mode":"global","globalBpm":100})"), &engine, live);
    EXPECT_EQ(manager.mode, BpmManager::Mode::preset);
    EXPECT_TRUE(engine.applied.empty());
    EXPECT_TRUE(notified.empty());
    // One warning for each way in: the direct setter and the saved state. The saved globalBpm of
    // 100 is dropped with the mode.
    EXPECT_EQ(log.startingWith("WARN|audio|Global mode is only supported in standalone").size(), 2u);
}

TEST_F(BpmManagerTest, DeserializeRestoresTheModeAndItsTempo)
{
    LogCapture log;
    // An object without a mode is an error and changes nothing, unlike an unreadable mode value,
    // which selects preset further down.
    manager.deserialize(nlohmann::json::object(), &engine, live);
    EXPECT_TRUE(log.contains("ERROR|preset|Failed to deserialize BPM mode"));
    EXPECT_TRUE(notified.empty());

    // Sets the stored host tempo directly, so the restore itself has to apply it.
    manager.hostBpm = 128.0f;
    manager.deserialize(nlohmann::json::parse(R"({"mode":"host"})"), &engine, live);
    EXPECT_EQ(manager.mode, BpmManager::Mode::host);
    EXPECT_EQ(engine.applied.back(), 128.0);
    EXPECT_EQ(notified.size(), 1u);
    manager.deserialize(nlohmann::json::parse(R"({"mode":"host"})"), &engine, live);
    EXPECT_EQ(notified.size(), 2u); // told again although already host

    live.setBpm(111.0f);
    // The number 7 is not a mode text, so it reads as preset. That leaves host mode and applies
    // the model's 111.
    manager.deserialize(nlohmann::json::parse(R"({"mode":7})"), &engine, live);
    EXPECT_EQ(manager.mode, BpmManager::Mode::preset);
    EXPECT_EQ(engine.applied.back(), 111.0);
}

// Two readers with different rules: modeFromJson turns anything it does not know into preset,
// while the conversion through qv::json::to reports an error. Out-of-range enumeration values
// still get a text, 9 as preset and 5 as UNSUPPORTED_BPM.
TEST(BpmManagerTexts, EnumerationsReadAndWriteTheirTexts)
{
    EXPECT_EQ(modeText(BpmManager::Mode::preset), "preset");
    EXPECT_EQ(modeText(BpmManager::Mode::host), "host");
    EXPECT_EQ(modeText(BpmManager::Mode::global), "global");
    EXPECT_EQ(modeText(static_cast<BpmManager::Mode>(9)), "preset");
    EXPECT_EQ(errorText(BpmManager::Error::UNSUPPORTED_BPM), "UNSUPPORTED_BPM");
    EXPECT_EQ(errorText(BpmManager::Error::HOST_BPM_UNAVAILABLE), "HOST_BPM_UNAVAILABLE");
    EXPECT_EQ(errorText(static_cast<BpmManager::Error>(5)), "UNSUPPORTED_BPM");
    EXPECT_EQ(modeFromJson("host"), BpmManager::Mode::host);
    EXPECT_EQ(modeFromJson("global"), BpmManager::Mode::global);
    EXPECT_EQ(modeFromJson("Host"), BpmManager::Mode::preset);
    EXPECT_EQ(modeFromJson(1), BpmManager::Mode::preset);
    EXPECT_EQ(modeFromJson(nullptr), BpmManager::Mode::preset);
    // The page's reading is strict: the three texts and nothing else.
    EXPECT_EQ(qv::json::to<BpmManager::Mode>("preset").value(), BpmManager::Mode::preset);
    EXPECT_EQ(qv::json::to<BpmManager::Mode>("host").value(), BpmManager::Mode::host);
    EXPECT_EQ(qv::json::to<BpmManager::Mode>("global").value(), BpmManager::Mode::global);
    // The last value is an array around a valid text: it must be refused too, so the reader may
    // not unwrap it.
    for (const nlohmann::json& refused : {nlohmann::json("Preset"), nlohmann::json(""), nlohmann::json(1),
                                          nlohmann::json(nullptr), nlohmann::json::array({"host"})})
        EXPECT_TRUE(qv::json::to<BpmManager::Mode>(refused).hasError()) << refused.dump();

    BpmManager manager;
    EXPECT_EQ(manager.serialize().dump(), R"({"mode":"preset"})");
    // Set directly, because setGlobalMode refuses the mode. The tempo is written only in global
    // mode; the preset case above saves the mode alone.
    manager.mode = BpmManager::Mode::global;
    manager.bpm = 100.0f;
    EXPECT_EQ(manager.serialize().dump(), R"({"globalBpm":100.0,"mode":"global"})");
}
