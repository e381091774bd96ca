// The owner of a page and an engine goes away while a level detection
// reports to that page and a noise-gate learning job is about to reply:
// as the editor and the processor go, the family's token expires (with the
// stop request), the page goes, the engine's jobs end, then the blocks go.
// Other threads start and cancel detections meanwhile. Under the sanitizers
// any use of a page or a block after it went is reported.
#include "DetectionFakes.h"

#include "core/NativeCommandHandler/LevelDetection/InputLevelDetection.h"

#include "QvAudioSDK/QvModelBase/BottomBarModel.h"

#include <gtest/gtest.h>

#include <random>

using namespace std::chrono_literals;
using detectiontest::AtomicBlock;
using detectiontest::ScriptLog;
namespace detection = qv::level_detection;

namespace {

// What one plug-in instance holds: an engine's blocks, the bottom bar over
// them, a page and the family's token.
struct Instance {
    Instance()
    {
        bar.init();
        bar.inputLevel()->setCore(input.get());
        bar.noiseGate().setCore(gate.get());
        bar.noiseGate().setEnabled(true);
    }

    detection::Page pageHandle()
    {
        ScriptLog* log = page.get();
        return {token, [log](const std::string& script) { log->evaluate(script); }, bar.inputLevel()};
    }

    void startLearning()
    {
        ScriptLog* log = page.get();
        bar.noiseGate().startLearning([token = token, log](std::optional<float> learned) {
            token->run([&] { log->evaluate(learned ? "resolve" : "resolve null"); });
        });
    }

    // The editor's family, the editor with its page, then the engine.
    void destroy()
    {
        detection::requestStop();
        token->expire();
        page.reset();
        detection::endEngineJobs(bar, input.get());
        input.reset();
        gate.reset();
    }

    std::unique_ptr<AtomicBlock> input = std::make_unique<AtomicBlock>(0.001f);
    std::unique_ptr<AtomicBlock> gate = std::make_unique<AtomicBlock>();
    BottomBarModel bar;
    std::unique_ptr<ScriptLog> page = std::make_unique<ScriptLog>();
    std::shared_ptr<qv::AliveToken> token = qv::AliveToken::create();
};

} // namespace

TEST(EngineJobsStress, OwnerGoesWhileDetectionAndLearningRun)
{
    std::mt19937 random(59);
    // A second instance keeps starting and cancelling its own detections.
    Instance neighbour;
    std::atomic<bool> running{true};
    std::thread churn([&] {
        std::mt19937 own(7);
        while (running.load()) {
            if (own() % 3 == 0)
                detection::cancel(*neighbour.input, neighbour.bar.inputLevel());
            else
                detection::start(*neighbour.input, neighbour.pageHandle(),
                                 own() % 2 ? detection::Mode::timed : detection::Mode::continuous);
            std::this_thread::sleep_for(std::chrono::milliseconds(own() % 40));
        }
    });

    for (int round = 0; round < 40; ++round) {
        auto instance = std::make_unique<Instance>();
        detection::start(*instance->input, instance->pageHandle(),
                         round % 2 ? detection::Mode::timed : detection::Mode::continuous);
        instance->startLearning();
        // Sometimes the gate finishes learning just as the owner goes.
        if (round % 3 == 0)
            instance->gate->setParam(NoiseGateModel::kLearnParam, 0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
        const auto t0 = std::chrono::steady_clock::now();
        instance->destroy();
        // Ending the jobs never waits for a poll period or a time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 500ms) << round;
        instance.reset();
    }

    running = false;
    churn.join();
    neighbour.destroy();
    EXPECT_FALSE(detection::running());
}
