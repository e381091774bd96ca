/*
 * Checks the parts of the bottom bar one at a time, then together through JSON. Values set on a
 * model are followed into a fake block, and values changed in the block are read back through the
 * model. The noise gate also runs a learning job in the background, which polls the block until
 * its learning parameter returns to 0 or three seconds pass. The blocks are lent to these models
 * by address, so a block must stay alive while a job may still read it.
 */
#include "ModelFakes.h"

#include "QvAudioSDK/QvModelBase/BottomBarModel.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

using modeltest::FakeBlock;
using State = NoiseGateModel::State;

namespace {

// A gate block whose learning switch the test controls from its own thread.
class GateBlock : public FakeBlock {
public:
    GateBlock() : FakeBlock(12) {}
    // Just two parameters are kept. The threshold is clamped to 0..1, and writes to other indexes
    // are dropped.
    void setParam(int index, float value) override
    {
        if (index == NoiseGateModel::kLearnParam)
            learning.store(value);
        else if (index == NoiseGateModel::kThresholdParam)
            threshold.store(std::clamp(value, 0.0f, 1.0f));
        // The base class gets no call list from this constructor, so nothing is recorded for a
        // gate block.
        record("setParam " + std::to_string(index));
    }
    float paramValue(int index) override
    {
        if (index == NoiseGateModel::kLearnParam)
            return learning.load();
        return index == NoiseGateModel::kThresholdParam ? threshold.load() : 0.0f;
    }
    // The block finishing its measurement.
    void learn(float x)
    {
        // The threshold must be stored first. A poller that sees learning at 0 takes the
        // measurement as finished and reads the threshold next; in the opposite order it could
        // pick up the old value.
        threshold.store(x);
        learning.store(0.0f);
    }
    // Atomic because the learning job reads these while the test thread writes them.
    std::atomic<float> learning{0.0f};
    std::atomic<float> threshold{0.0f};
};

} // namespace

TEST(LevelMaps, InputAndOutputFollowTheirDbTables)
{
    // The rows fit a straight line from -12 to 12 dB, (db + 12) / 24, so 0 dB gives 0.5. Values
    // beyond either end stay at 0 or 1.
    const struct {
        float db, value;
    } input[] = {{-13.0f, 0.0f}, {-12.0f, 0.0f}, {0.0f, 0.5f}, {12.0f, 1.0f}, {20.0f, 1.0f}};
    for (const auto& row : input)
        EXPECT_FLOAT_EQ(inputLevelDbToValue(row.db), row.value) << row.db;

    // The output curve is not one line: 24 dB from -48 to -24 add 0.2, while 15 dB from -24 to -9
    // add 0.3. NaN compares false with every bound, yet must still end as 0.
    const struct {
        float db, value;
    } output[] = {{-70.0f, 0.0f}, {-48.0f, 0.1f}, {-24.0f, 0.3f}, {-9.0f, 0.6f},
                  {0.0f, 0.8f},   {12.0f, 1.0f},  {30.0f, 1.0f},  {NAN, 0.0f}};
    for (const auto& row : output)
        EXPECT_FLOAT_EQ(outputLevelDbToValue(row.db), row.value) << row.db;
}

TEST(LevelControl, DbGoesThroughTheMappingAndLevelReadsTheBlock)
{
    BottomBarModel bar;
    bar.init();
    // Lives on the stack, so the level model may only borrow it, unlike BlockModel, which owns its
    // core.
    FakeBlock block(3);
    LevelControlModel* output = bar.outputLevel();
    output->setCore(&block);
    output->set("levelInDb", __QvValue__(-6.0f));
    // The level sits in parameter 2, and the output curve turns -6 dB into 0.7.
    EXPECT_FLOAT_EQ(block.values[2], 0.7f);
    EXPECT_FLOAT_EQ(qvValueAs<float>(output->_get("levelInDb")), -6.0f);

    block.values[2] = 0.25f;
    // "level" comes from the block, so a change made there shows without any set on the model.
    EXPECT_FLOAT_EQ(qvValueAs<float>(output->get("level")), 0.25f);
    EXPECT_THROW(output->set("level", __QvValue__("loud")), std::bad_variant_access);
    EXPECT_FLOAT_EQ(block.values[2], 0.25f);

    // A control created outside a bar has no dB mapping. Setting a dB value then logs an error
    // instead of throwing.
    LevelControlModel unmapped;
    unmapped.init();
    LogCapture log;
    unmapped.set("levelInDb", __QvValue__(3.0f));
    EXPECT_TRUE(log.contains("ERROR|sigpath|dBValueToDspValue_ not set in LevelControlModel"));
}

TEST(NoiseGate, EnablingFollowsTheStateTable)
{
    // Declared before the gate so that it is destroyed after it: the gate's destructor waits for a
    // job that may still be reading the block.
    GateBlock block;
    NoiseGateModel gate;
    gate.setCore(&block);
    EXPECT_EQ(gate.state(), State::Off);
    EXPECT_FLOAT_EQ(gate.threshold(), 0.21875f);
    EXPECT_FLOAT_EQ(block.threshold.load(), 0.21875f); // pushed on attach

    gate.setEnabled(true);
    EXPECT_EQ(gate.state(), State::On);
    EXPECT_TRUE(block.active);

    // Learning: enable changes nothing, disable switches off; the job then
    // leaves Off alone.
    std::promise<std::optional<float>> learned;
    // The result is delivered by the background job, so a promise carries it back to the test
    // thread.
    gate.startLearning([&](std::optional<float> x) { learned.set_value(x); });
    EXPECT_EQ(gate.state(), State::Learning);
    EXPECT_GT(block.learning.load(), 0.0f);
    gate.setEnabled(true);
    EXPECT_EQ(gate.state(), State::Learning);
    gate.setEnabled(false);
    EXPECT_EQ(gate.state(), State::Off);
    EXPECT_FALSE(block.active);
    block.learn(0.4f);
    // Switching off does not cancel the job: it still reports the 0.4 and the gate takes it as its
    // threshold.
    EXPECT_FLOAT_EQ(learned.get_future().get().value(), 0.4f);
    EXPECT_EQ(gate.state(), State::Off);
    EXPECT_FLOAT_EQ(gate.threshold(), 0.4f);
}

TEST(NoiseGate, LearningCompletesWithTheBlocksThresholdOrTimesOutAfterThreeSeconds)
{
    GateBlock block;
    // Held by pointer so that the test can destroy the gate at a chosen moment and time how long
    // that takes.
    auto gate = std::make_unique<NoiseGateModel>();
    gate->setCore(&block);
    std::vector<std::optional<float>> results;
    std::mutex resultsLock;
    // Runs when a job completes, possibly while the test thread is reading the results, hence the
    // lock.
    auto keep = [&](std::optional<float> x) {
        std::lock_guard guard(resultsLock);
        results.push_back(x);
    };
    // Has no time limit of its own and relies on each job calling back, on success or on timeout.
    // The lock is released before sleeping so that the callback can get in.
    const auto waitForResults = [&](size_t n) {
        for (;;) {
            {
                std::lock_guard guard(resultsLock);
                if (results.size() >= n)
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };

    // Off: no learning starts in the block; the job completes at once.
    block.threshold.store(0.3f);
    // The job reports the block's current 0.3. That value was stored after setCore, because
    // attaching pushes the model's threshold and would have overwritten it.
    gate->startLearning(keep);
    waitForResults(1);

    // On: the block finishes after a few polls.
    gate->setEnabled(true);
    gate->startLearning(keep);
    EXPECT_EQ(gate->state(), State::Learning);
    // Long enough for the job to poll while learning is still in progress.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    block.learn(0.55f);
    waitForResults(2);
    EXPECT_EQ(gate->state(), State::On);

    // A block that never finishes: the job gives up after 3 s.
    LogCapture log;
    const auto t0 = std::chrono::steady_clock::now();
    gate->startLearning(keep);
    EXPECT_EQ(gate->state(), State::Learning);
    gate.reset(); // waits for the job
    const auto waited = std::chrono::steady_clock::now() - t0;

    // No lock is needed from here on, since destroying the gate has waited for the last job.
    ASSERT_EQ(results.size(), 3u);
    EXPECT_FLOAT_EQ(results[0].value(), 0.3f);
    EXPECT_FLOAT_EQ(results[1].value(), 0.55f);
    // A timeout is reported as an empty optional, so callers can tell it from a threshold of 0.
    EXPECT_FALSE(results[2].has_value());
    // The lower bound leaves a little room below 3 s for timing, the upper one room for a slow
    // machine.
    EXPECT_GE(waited, std::chrono::milliseconds(2900));
    EXPECT_LT(waited, std::chrono::milliseconds(4500));
    EXPECT_TRUE(log.contains("DEBUG|audio|learning timeout"));
}

TEST(Doubler, DelayTimeMapsToTheBlockAndSwitchesOnOnce)
{
    std::vector<std::string> calls;
    FakeBlock block(2, &calls);
    DoublerModel doubler;
    doubler.setCore(&block);

    doubler.deserialize(Json::Value()); // null: nothing at all
    EXPECT_TRUE(calls.empty());

    Json::Value json;
    json["isActive"] = true;
    json["param"] = 11.5;
    doubler.deserialize(json);
    // The range 3 to 20 maps onto 0..1: (11.5 - 3) / 17 = 0.5.
    EXPECT_FLOAT_EQ(block.values[0], 0.5f);
    // The delay time is written before the block is activated, and parameter 1 is set to 1 after
    // that.
    EXPECT_EQ(calls, (std::vector<std::string>{"setParam 0 0.500000", "activate", "setParam 1 1.000000"}));
    // Mapped back from the block's 0.5: 3 + 0.5 * 17 = 11.5.
    EXPECT_FLOAT_EQ(doubler.serialize()["param"].asFloat(), 11.5f);
    EXPECT_EQ(doubler.serialize()["min"].asDouble(), 3.0);
    EXPECT_EQ(doubler.serialize()["max"].asDouble(), 20.0);

    // Already on: no second restart. An out-of-range time is logged.
    calls.clear();
    LogCapture log;
    Json::Value bad;
    bad["param"] = 25;
    doubler.deserialize(bad);
    // 25 lies above the maximum of 20 and is refused, not clamped, so the block sees no call.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.contains("ERROR|audio|Invalid delay time: 25"));

    // A flag of another JSON type is ignored; a false one switches off.
    Json::Value text;
    text["isActive"] = "false";
    doubler.deserialize(text);
    EXPECT_TRUE(block.active);
    doubler.setEnabled(false);
    EXPECT_FALSE(block.active);
}

TEST(BottomBar, RestoresGateAndLevelsAndIgnoresWrongTypes)
{
    // These blocks are declared before the bar and so outlive it.
    GateBlock gateBlock;
    FakeBlock input(3), output(3), doublerBlock(2);
    BottomBarModel bar;
    bar.init();
    bar.inputLevel()->setCore(&input);
    bar.outputLevel()->setCore(&output);
    bar.noiseGate().setCore(&gateBlock);
    bar.doubler().setCore(&doublerBlock);

    Json::Value json;
    json["inputLevelLock"] = true;
    json["inputLevel"]["level"] = 0.6;
    json["outputLevel"]["level"] = 0.3;
    json["noiseGate"]["enabled"] = "true"; // not a JSON bool
    // Outside 0..1, so the gate keeps its default threshold. The wrong values in this section must
    // not stop the levels from being restored.
    json["noiseGate"]["threshold"] = 1.5;
    LogCapture log;
    bar.deserializeJson(json);
    EXPECT_EQ(bar.noiseGate().state(), State::Off);
    EXPECT_FLOAT_EQ(bar.noiseGate().threshold(), 0.21875f);
    EXPECT_TRUE(log.contains("ERROR|audio|value is not in [0, 1]: 1.5"));
    EXPECT_FLOAT_EQ(input.values[2], 0.6f);
    EXPECT_FLOAT_EQ(output.values[2], 0.3f);

    json["noiseGate"]["enabled"] = true;
    json["noiseGate"]["threshold"] = 0.5;
    bar.deserializeJson(json);
    const Json::Value written = bar.serializeToJson();
    EXPECT_EQ(written["inputLevelLock"], true);
    EXPECT_FLOAT_EQ(written["inputLevel"]["level"].asFloat(), 0.6f);
    EXPECT_EQ(written["noiseGate"]["enabled"], true);
    EXPECT_EQ(written["noiseGate"]["threshold"].asDouble(), 0.5);
    // "enabled" and "isActive" are separate flags: the JSON had no doubler section, and the block
    // was never switched on.
    EXPECT_EQ(written["doubler"]["enabled"], true);
    EXPECT_EQ(written["doubler"]["isActive"], false);

    // A state without "bottomBar": only the lock flag changes.
    bar.deserializeJson(Json::Value());
    // A missing lock reads as false, which clears the true loaded above, while levels and gate
    // keep their values.
    EXPECT_EQ(bar.serializeToJson()["inputLevelLock"], false);
    EXPECT_FLOAT_EQ(input.values[2], 0.6f);
    EXPECT_EQ(bar.noiseGate().state(), State::On);
}
