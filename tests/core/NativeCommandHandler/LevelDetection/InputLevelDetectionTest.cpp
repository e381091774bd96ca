/*
 * Runs the level detection on its real thread and checks which scripts the page is sent, when they
 * come and what is left in the blocks afterwards. The fixture gives the detection a block to
 * measure, a level model over a second block, and a page whose scripts land in a log. Tests start
 * a detection on the input block, let real time pass, then stop it or wait for its end and read
 * the log. Time limits are loose where a loaded machine could be late. The last test leaves the
 * fixture aside and ends a gate's learning job.
 */
#include "DetectionFakes.h"

#include "core/NativeCommandHandler/LevelDetection/InputLevelDetection.h"

#include "QvAudioSDK/QvModelBase/BottomBarModel.h"

#include <gtest/gtest.h>

#include <regex>

using namespace std::chrono_literals;
using detectiontest::AtomicBlock;
using detectiontest::ScriptLog;
namespace detection = qv::level_detection;

namespace {

const std::string kChange = "Native.onNativeNotify('audioProcessor.onAutoDetectValueChange','";
const std::string kFinish = "Native.onNativeNotify('audioProcessor.onAutoDetectValueFinish')";

struct Detection : testing::Test {
    Detection()
    {
        level.init();
        level.setCore(&levelBlock);
        page.token = token;
        page.evaluate = [this](const std::string& script) { scripts.evaluate(script); };
        page.inputLevel = &level;
    }
    // The body runs before the members are destroyed, so the thread has ended while the blocks,
    // the model and the log it reaches through pointers still exist.
    ~Detection() override { detection::stopAndWait(nullptr); }

    // Polls every 5 ms. The deadline is checked after the condition, so a condition met just at
    // the limit still counts; false means the time ran out.
    static bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 6000ms)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    // Cuts the level out of the change scripts and skips the others. The 2 taken off the end are
    // the closing quote and bracket: what follows the prefix in a script may be 0.012345'), which
    // leaves 0.012345.
    static std::vector<std::string> levelsOf(const std::vector<ScriptLog::Entry>& entries)
    {
        std::vector<std::string> levels;
        for (const auto& e : entries)
            if (e.script.rfind(kChange, 0) == 0)
                levels.push_back(e.script.substr(kChange.size(), e.script.size() - kChange.size() - 2));
        return levels;
    }

    AtomicBlock input{0.01f};
    AtomicBlock levelBlock;
    LevelControlModel level;
    std::shared_ptr<qv::AliveToken> token = qv::AliveToken::create();
    ScriptLog scripts;
    detection::Page page;
};

} // namespace

TEST_F(Detection, TimedDetectionReportsSixDecimalsForFourSecondsThenFinishesOnce)
{
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(detection::start(input, page, detection::Mode::timed));
    // The detection time before the mode, both before the thread reads.
    const auto changes = input.takeChanges();
    ASSERT_GE(changes.size(), 2u);
    // A change reads as "index:value", so value 1 is set to 0.25 before value 0 is set to 1, which
    // starts the timed mode.
    EXPECT_EQ(changes[0], "1:0.250000");
    EXPECT_EQ(changes[1], "0:1.000000");

    ASSERT_TRUE(waitUntil([] { return !detection::running(); }));
    const auto entries = scripts.take();
    ASSERT_FALSE(entries.empty());
    EXPECT_LT(entries.front().time - t0, 90ms); // the first level goes out at once, before a poll period
    EXPECT_EQ(entries.back().script, kFinish);
    const auto finishes = std::count_if(entries.begin(), entries.end(), [](const auto& e) { return e.script == kFinish; });
    EXPECT_EQ(finishes, 1);
    // There is no upper bound here, as a busy machine may finish later.
    EXPECT_GE(entries.back().time - t0, 4000ms);

    const auto levels = levelsOf(entries);
    // About one every 100 ms; fewer on a loaded machine, never more.
    EXPECT_GE(levels.size(), 25u);
    // 4000 ms hold 40 periods of 100 ms, and the level sent at once makes 41.
    EXPECT_LE(levels.size(), 41u);
    for (const auto& text : levels)
        EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d\.\d{6})"))) << text;
    EXPECT_EQ(input.values[0].load(), 0.0f);
    // The level model keeps the last level the page was shown.
    EXPECT_EQ(detection::levelText(levelBlock.values[2].load()), levels.back());
}

TEST_F(Detection, CancelStopsTheEventsAtOnceKeepsTheLevelAndSendsNoFinish)
{
    ASSERT_TRUE(detection::start(input, page, detection::Mode::continuous));
    EXPECT_EQ(input.takeChanges().front(), "0:2.000000");
    std::this_thread::sleep_for(250ms);
    detection::cancel(input, &level);
    // Taking the entries leaves them in the log; the later comparison with this count relies on
    // that.
    const auto atCancel = scripts.take().size();
    EXPECT_GE(atCancel, 2u);
    ASSERT_TRUE(waitUntil([] { return !detection::running(); }, 150ms));
    // Longer than one period of 100 ms, so a report still due after the cancel would show up.
    std::this_thread::sleep_for(150ms);
    const auto entries = scripts.take();
    EXPECT_EQ(entries.size(), atCancel);
    EXPECT_TRUE(std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.script == kFinish; }));
    EXPECT_EQ(input.values[0].load(), 0.0f);
    EXPECT_EQ(levelBlock.values[2].load(), input.values[2].load());
}

TEST_F(Detection, AStartEndsTheRunningThreadBeforeTheNextReports)
{
    // No cancel between the rounds: each start has to replace the thread of the round before, in
    // alternating modes.
    for (int round = 0; round < 5; ++round) {
        ASSERT_TRUE(detection::start(input, page, round % 2 ? detection::Mode::timed : detection::Mode::continuous));
        std::this_thread::sleep_for(120ms);
    }
    detection::cancel(input, &level);
    const auto entries = scripts.take();
    EXPECT_EQ(scripts.overlaps.load(), 0);
    // Each thread's events form one run: a thread that has stopped never
    // reports again.
    std::vector<int> runs;
    // Neighbouring entries of one thread count as one run. Threads 1, 1, 2 give two runs, while 1,
    // 2, 1 give three and would push the total past 5.
    for (const auto& e : entries)
        if (runs.empty() || runs.back() != e.thread)
            runs.push_back(e.thread);
    EXPECT_EQ(runs.size(), 5u);
}

TEST_F(Detection, AnExpiredPageHearsNothingAndStopAndWaitEndsOnlyItsOwnBlocksDetection)
{
    ASSERT_TRUE(detection::start(input, page, detection::Mode::continuous));
    ASSERT_TRUE(waitUntil([this] { return !scripts.take().empty(); }));
    token->expire();
    const auto atExpiry = scripts.take().size();

    AtomicBlock other;
    detection::stopAndWait(&other);
    // Neither the expired page nor the stop for another block ends the thread; the page just gets
    // no more scripts.
    EXPECT_TRUE(detection::running());
    std::this_thread::sleep_for(250ms);
    EXPECT_EQ(scripts.take().size(), atExpiry);

    detection::stopAndWait(&input);
    // Checked without waiting, since the thread must be gone when stopAndWait returns.
    EXPECT_FALSE(detection::running());
}

TEST(EngineJobs, EndingThemStopsANeverEndingLearningJobAtOnce)
{
    AtomicBlock gateBlock;
    BottomBarModel bar;
    bar.init();
    bar.noiseGate().setCore(&gateBlock);
    bar.noiseGate().setEnabled(true);
    std::atomic<int> replies{0};
    // Starts with a value, so an empty result below proves that the reply brought nothing, not
    // that it failed to come.
    std::optional<float> learned = 1.0f;
    bar.noiseGate().startLearning([&](std::optional<float> x) {
        learned = x;
        ++replies;
    });
    EXPECT_EQ(gateBlock.values[NoiseGateModel::kLearnParam].load(), 1.0f); // the block never finishes
    std::this_thread::sleep_for(150ms);
    const auto t0 = std::chrono::steady_clock::now();
    detection::endEngineJobs(bar, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 150ms);
    // The reply has to be there when endEngineJobs returns, and it writes to locals of this test
    // through references.
    EXPECT_EQ(replies.load(), 1);
    EXPECT_FALSE(learned.has_value());
    EXPECT_EQ(bar.noiseGate().state(), NoiseGateModel::State::On);
}
