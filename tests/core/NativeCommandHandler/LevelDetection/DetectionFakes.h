#pragma once

// Engine blocks and a page for the detection's tests: every call may come
// from the reporting thread while the test thread looks on.
#include "support/StubBlock.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace detectiontest {

// A block of atomic parameters that records its parameter changes in order.
// Reading parameter 2 (the level) moves it up by `step`, as the input gain
// does while it detects.
class AtomicBlock : public StubBlock {
public:
    explicit AtomicBlock(float step = 0.0f) : step(step) {}

    int paramCount() override { return kParams; }
    void setParam(int index, float value) override
    {
        if (index < 0 || index >= kParams)
            return;
        values[index].store(value);
        std::lock_guard lock(mutex);
        changes.push_back(std::to_string(index) + ":" + std::to_string(value));
    }
    float paramValue(int index) override
    {
        if (index < 0 || index >= kParams)
            return 0.0f;
        if (index == 2 && step != 0.0f)
            return values[2].fetch_add(step) + step;
        return values[index].load();
    }
    std::vector<std::string> takeChanges()
    {
        std::lock_guard lock(mutex);
        return changes;
    }

    std::string getId() override { return "fake"; }
    std::string paramValueString(int index) override { return std::to_string(paramValue(index)); }
    bool isActive() override { return active.load(); }
    void activate() override { active = true; }
    void deactivate() override { active = false; }

    static constexpr int kParams = 12;
    std::atomic<float> values[kParams] = {};
    std::atomic<bool> active{false};
    const float step;
    std::mutex mutex;
    std::vector<std::string> changes;
};

// The scripts the page received, with the time of each and the number of
// the thread that sent it (threads numbered in the order they first
// reported: ids of ended threads are reused); counts calls that overlap.
class ScriptLog {
public:
    void evaluate(const std::string& script)
    {
        if (inside.fetch_add(1) != 0)
            overlaps.fetch_add(1);
        {
            std::lock_guard lock(mutex);
            thread_local int thread = ++threads;
            entries.push_back({script, thread, std::chrono::steady_clock::now()});
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        inside.fetch_sub(1);
    }
    struct Entry {
        std::string script;
        int thread;
        std::chrono::steady_clock::time_point time;
    };
    std::vector<Entry> take()
    {
        std::lock_guard lock(mutex);
        return entries;
    }
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::mutex mutex;
    int threads = 0;
    std::vector<Entry> entries;
};

} // namespace detectiontest
