#pragma once

// Runs native commands the way the editor's dispatcher does: the full name
// split at the first dot, the family looked up by the text before it, a
// context built on the stack. The editor is a recording stand-in whose
// dispatcher is this rig, so commands that move to the message thread come
// back here.
#include "support/RecordingCommandEditor.h"

#include "core/NativeCommandHandler/NativeCommandHandler.h"

#include <juce_events/juce_events.h>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>

class FamilyRig {
public:
    explicit FamilyRig(QvAudioProcessor* processor = nullptr, qv::IWebview* webview = nullptr)
        : processor(processor), webview(webview)
    {
        editor.dispatcher = [this](const std::string& command, const Json::Value& args, Json::Value& result) {
            dispatch(command, args, result);
        };
    }

    template <class Family, class... Args>
    Family& add(const std::string& name, Args&&... args)
    {
        auto family = std::make_unique<Family>(std::forward<Args>(args)...);
        Family& kept = *family;
        families[name] = std::move(family);
        return kept;
    }

    void dispatch(const std::string& command, const Json::Value& args, Json::Value& result)
    {
        const auto dot = command.find('.');
        if (dot == std::string::npos)
            return;
        const auto found = families.find(command.substr(0, dot));
        if (found == families.end())
            return;
        const std::string name = command.substr(dot + 1);
        NativeContext ctx{processor, &editor, webview, name, args, result};
        found->second->processCommand(ctx);
    }

    // The reply of a command run on this thread.
    Json::Value run(const std::string& command, const Json::Value& args = Json::Value())
    {
        Json::Value result;
        editor.executeNativeCommand(command, args, result);
        return result;
    }

    // The reply of a command run on a worker thread while this thread (the
    // message thread) keeps its loop going.
    Json::Value runFromWorker(const std::string& command, const Json::Value& args = Json::Value())
    {
        Json::Value result;
        std::atomic<bool> finished{false};
        std::thread worker([&] {
            dispatch(command, args, result);
            finished = true;
        });
        pumpUntil([&] { return finished.load(); });
        worker.join();
        return result;
    }

    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end)
                return false;
            juce::MessageManager::getInstance()->runDispatchLoopUntil(2);
        }
        return true;
    }

    QvAudioProcessor* processor;
    qv::IWebview* webview;
    RecordingCommandEditor editor;
    std::map<std::string, std::unique_ptr<NativeCommandHandler>> families;
};

inline Json::Value parseJson(const std::string& text)
{
    Json::Value value;
    Json::Reader().parse(text, value);
    return value;
}
