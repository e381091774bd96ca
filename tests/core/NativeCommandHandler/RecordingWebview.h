/*
 * Stands in for the real web view in tests. Calls may come from several threads, so both recording
 * methods append under one lock, and the other overrides do nothing.
 */
#pragma once

// A web view that records the scripts evaluated in it and its visibility
// changes, with the thread each came from.
#include "core/WebView/IWebview.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class RecordingWebview : public qv::IWebview {
public:
    void create(juce::Component*, const std::string&, bool) override {}
    void resize(int, int) override {}
    void evaluateScript(const std::string& script) override
    {
        std::lock_guard guard(lock);
        // The script and its time are added under the same lock, so equal indexes in the two lists
        // belong together.
        scripts.push_back(script);
        scriptTimes.push_back(std::chrono::steady_clock::now());
    }
    void setDelegte(qv::IWebviewDelegate*) override {}
    void reload() override {}
    void repaint() override {}
    qv::IWebviewDelegate* delegate() override { return nullptr; }
    void setVisible(bool visible) override
    {
        std::lock_guard guard(lock);
        visibility.push_back({visible, juce::MessageManager::existsAndIsCurrentThread()});
    }
    void handleJuceCommandMessage(int) override {}

    std::vector<std::string> takeScripts()
    {
        // Returns a copy and leaves the list as it is, so a second call gives the earlier scripts
        // again.
        std::lock_guard guard(lock);
        return scripts;
    }

    struct Visibility {
        bool visible;
        bool onMessageThread;
    };
    // Guards the lists below. Code that reads them directly must hold it or be sure that no other
    // thread is still calling in.
    std::mutex lock;
    std::vector<std::string> scripts;
    std::vector<std::chrono::steady_clock::time_point> scriptTimes;
    std::vector<Visibility> visibility;
};
