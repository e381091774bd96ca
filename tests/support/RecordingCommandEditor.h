/*
 * Lets a test run native commands and then inspect what they asked of the editor. Each command
 * name is noted before the dispatcher runs, and the calls the command makes back into the editor
 * are appended to their own lists in order of arrival. One mutex guards these lists, so a test
 * that reads them while commands may still run on another thread must hold it too.
 */
#pragma once

// A stand-in for the editor behind a native command: it records the
// promises, page events, host slot changes and window sizes the commands
// ask for, and runs the dispatcher it is given.
#include "core/NativeCommandHandler/NativeContext.h"

#include <json/value.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class RecordingCommandEditor : public NativeCommandEditor {
public:
    using Dispatcher = std::function<void(const std::string&, const Json::Value&, Json::Value&)>;

    void executeNativeCommand(const std::string& command, const Json::Value& args, Json::Value& result) override
    {
        {
            // The inner scope frees the lock before the dispatcher runs: a command that resolves a
            // promise from there takes the same non-recursive mutex and would otherwise deadlock.
            std::lock_guard guard(lock);
            dispatched.push_back(command);
        }
        if (dispatcher)
            dispatcher(command, args, result);
    }
    using NativeCommandEditor::resolvePromise;
    void resolvePromise(const std::string& promiseId, const nlohmann::json& value) override
    {
        std::lock_guard guard(lock);
        promises.emplace_back(promiseId, value);
    }
    void notifyWebview(const std::string& name, const Json::Value& value) override
    {
        std::lock_guard guard(lock);
        events.emplace_back(name, value);
    }
    void sendParamChangeMessageToListeners(int slot, float value) override
    {
        std::lock_guard guard(lock);
        params.emplace_back(slot, value);
    }
    void setPluginEditorSize(juce::AudioProcessorEditor& window, float width, float height) override
    {
        std::lock_guard guard(lock);
        sizes.push_back({&window, width, height});
    }
    juce::Component* dialogParent() override { return parent; }
    void wakeNotifyThread() override { ++wakes; }

    struct Size {
        juce::AudioProcessorEditor* window;
        float width;
        float height;
    };

    // Not guarded by the lock, so set it before commands run; when empty, the result is left
    // untouched.
    Dispatcher dispatcher;
    juce::Component* parent = nullptr;
    std::mutex lock;
    std::vector<std::string> dispatched;
    std::vector<std::pair<std::string, nlohmann::json>> promises;
    std::vector<std::pair<std::string, Json::Value>> events;
    std::vector<std::pair<int, float>> params;
    std::vector<Size> sizes;
    std::atomic<int> wakes{0};
};
