#include "core/NativeCommandHandler/LevelDetection/InputLevelDetection.h"

#include "base/Log.h"

#include "QvAudioSDK/QvModelBase/BottomBarModel.h"

#include <fmt/format.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace qv::level_detection {
namespace {

const qv::log::Logger audioLogger{"audio"};

constexpr int kModeParam = 0;
constexpr int kTimeParam = 1;
constexpr int kLevelParam = 2;
constexpr float kTimedMode = 1.0f;
constexpr float kContinuousMode = 2.0f;
// 8 x 0.25 + 2 = 4 s in the effect, the same as the thread's limit.
constexpr float kFourSeconds = 0.25f;
constexpr auto kTimeLimit = std::chrono::seconds(4);
constexpr auto kPollPeriod = std::chrono::milliseconds(100);

// The process-wide detection. The reporting thread holds `lock` while it
// reads the level and sends an event, and releases it only to sleep, so a
// cancel or a stop that has taken the lock is never followed by an event.
struct Shared {
    std::mutex startLock; // one start at a time
    std::mutex lock;
    std::condition_variable changed;
    bool autoVdStop = false;
    bool running = false;
    const qv::tarn::IBlock* input = nullptr;
};

Shared& shared()
{
    // Never destroyed: a detached thread may still be ending while the
    // process runs its exit handlers.
    static Shared* state = new Shared;
    return *state;
}

void endRunning(std::unique_lock<std::mutex>& lock)
{
    Shared& s = shared();
    if (!s.running)
        return;
    s.autoVdStop = true;
    s.changed.notify_all();
    s.changed.wait(lock, [&s] { return !s.running; });
}

void report(qv::tarn::IBlock& input, const Page& page, Mode mode)
{
    Shared& s = shared();
    const auto start = std::chrono::steady_clock::now();
    std::unique_lock lock(s.lock);
    float level = 0.0f;
    bool timeUp = false;
    while (!s.autoVdStop) {
        level = input.paramValue(kLevelParam);
        const std::string script =
            "Native.onNativeNotify('audioProcessor.onAutoDetectValueChange','" + levelText(level) + "')";
        page.token->run([&] { page.evaluate(script); });
        if (mode == Mode::timed && std::chrono::steady_clock::now() - start >= kTimeLimit) {
            timeUp = true;
            break;
        }
        s.changed.wait_for(lock, kPollPeriod, [&s] { return s.autoVdStop; });
    }
    if (!timeUp)
        return;
    input.setParam(kModeParam, 0.0f);
    page.token->run([&] {
        if (page.inputLevel != nullptr)
            if (qv::tarn::IBlock* block = page.inputLevel->core())
                block->setParam(kLevelParam, level);
        page.evaluate("Native.onNativeNotify('audioProcessor.onAutoDetectValueFinish')");
    });
}

void finished()
{
    Shared& s = shared();
    std::lock_guard lock(s.lock);
    s.autoVdStop = false;
    s.running = false;
    s.input = nullptr;
    s.changed.notify_all();
}

} // namespace

std::string levelText(float level)
{
    return fmt::format("{:.6f}", level);
}

bool start(qv::tarn::IBlock& input, Page page, Mode mode)
{
    Shared& s = shared();
    std::lock_guard starting(s.startLock);
    {
        std::unique_lock lock(s.lock);
        endRunning(lock);
    }
    if (mode == Mode::timed) {
        input.setParam(kTimeParam, kFourSeconds);
        input.setParam(kModeParam, kTimedMode);
    } else {
        input.setParam(kModeParam, kContinuousMode);
    }
    std::lock_guard lock(s.lock);
    s.autoVdStop = false;
    s.running = true;
    s.input = &input;
    try {
        std::thread([&input, page = std::move(page), mode]() mutable {
            {
                // The page's handles go before the detection counts as
                // ended, so nothing of them outlives a stopAndWait.
                const Page mine = std::move(page);
                report(input, mine, mode);
            }
            finished();
        }).detach();
    } catch (const std::system_error& e) {
        s.running = false;
        s.input = nullptr;
        audioLogger.error("cannot start the input level detection: {}", e.what());
        return false;
    }
    return true;
}

void cancel(qv::tarn::IBlock& input, LevelControlModel* inputLevel)
{
    Shared& s = shared();
    std::lock_guard lock(s.lock);
    s.autoVdStop = true;
    s.changed.notify_all();
    input.setParam(kModeParam, 0.0f);
    const float level = input.paramValue(kLevelParam);
    if (inputLevel != nullptr)
        if (qv::tarn::IBlock* block = inputLevel->core())
            block->setParam(kLevelParam, level);
}

void requestStop()
{
    Shared& s = shared();
    std::lock_guard lock(s.lock);
    s.autoVdStop = true;
    s.changed.notify_all();
}

void stopAndWait(const qv::tarn::IBlock* input)
{
    Shared& s = shared();
    std::unique_lock lock(s.lock);
    if (s.running && (input == nullptr || s.input == input))
        endRunning(lock);
}

bool running()
{
    Shared& s = shared();
    std::lock_guard lock(s.lock);
    return s.running;
}

void endEngineJobs(BottomBarModel& bar, qv::tarn::IBlock* input)
{
    stopAndWait(input);
    bar.noiseGate().stopLearning();
}

} // namespace qv::level_detection
