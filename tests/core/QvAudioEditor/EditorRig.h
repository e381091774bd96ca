#pragma once

// The editor with a recording web view in place of the real one, on a
// processor of its own; the missing-files alert is counted instead of shown,
// and the monitor is a fake 1920 x 1055 area.
#include "ProcessorFakes.h"

#include "core/QvAudioEditor/QvAudioEditor.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// What the web view was asked to do, in order (shared so that it outlives
// the view, for the destructor's order).
struct WebviewLog {
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(mutex);
        return list;
    }
    void add(std::string entry)
    {
        std::lock_guard lock(mutex);
        list.push_back(std::move(entry));
    }
    std::vector<std::string> scripts() const
    {
        std::vector<std::string> found;
        for (const auto& e : entries())
            if (e.rfind("script ", 0) == 0)
                found.push_back(e.substr(7));
        return found;
    }
    // Scripts that start with prefix.
    std::vector<std::string> scriptsStartingWith(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const auto& s : scripts())
            if (s.rfind(prefix, 0) == 0)
                found.push_back(s);
        return found;
    }
    bool has(const std::string& entry) const
    {
        const auto all = entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }
    void clear()
    {
        std::lock_guard lock(mutex);
        list.clear();
    }
    mutable std::mutex mutex;
    std::vector<std::string> list;
};

class RecordingWebview : public qv::IWebview {
public:
    explicit RecordingWebview(std::shared_ptr<WebviewLog> log) : log(std::move(log)) {}
    ~RecordingWebview() override { log->add("destroyed"); }
    void create(juce::Component*, const std::string& url, bool isMain) override
    {
        log->add("create " + url + (isMain ? " main" : ""));
    }
    void resize(int width, int height) override { log->add("resize " + std::to_string(width) + "x" + std::to_string(height)); }
    void evaluateScript(const std::string& script) override { log->add("script " + script); }
    void setDelegte(qv::IWebviewDelegate* d) override { delegateSet = d; }
    void reload() override { log->add("reload"); }
    void repaint() override {}
    qv::IWebviewDelegate* delegate() override { return delegateSet; }
    void setVisible(bool visible) override { log->add(visible ? "visible" : "hidden"); }
    void handleJuceCommandMessage(int id) override { log->add("command " + std::to_string(id)); }

private:
    std::shared_ptr<WebviewLog> log;
    qv::IWebviewDelegate* delegateSet = nullptr;
};

struct EditorRig {
    EditorRig()
    {
        QvAudioEditor::setAlertPresenter([this] { ++alerts; });
        qv::setEditorSizeEnvironment({[](const juce::Component&) { return juce::Rectangle<int>(0, 0, 1920, 1055); },
                                      [] { return false; }});
    }
    ~EditorRig()
    {
        editor.reset();
        processor.reset();
        QvAudioEditor::setAlertPresenter(nullptr);
        qv::setEditorSizeEnvironment({});
        QvAudioProcessor::setEditorFactory(nullptr);
    }

    // The processor's one editor, made as createEditor makes it.
    QvAudioEditor& make()
    {
        std::shared_ptr<WebviewLog> shared = webview;
        QvAudioProcessor::setEditorFactory([shared](QvAudioProcessor& p) {
            return std::make_unique<QvAudioEditor>(
                &p, [shared](const juce::Uuid&) { return std::make_unique<RecordingWebview>(shared); });
        });
        return *static_cast<QvAudioEditor*>(processor->ensureEditor());
    }

    // The page entry, as the web view calls it.
    std::string command(const std::string& cmd, const std::string& p = "")
    {
        return static_cast<QvAudioEditor*>(processor->editor())->executeNativeCommand(cmd, p);
    }

    std::shared_ptr<WebviewLog> webview = std::make_shared<WebviewLog>();
    std::unique_ptr<QvAudioProcessor> processor = std::make_unique<QvAudioProcessor>();
    std::unique_ptr<QvAudioEditor> editor; // only for tests that build one apart
    std::atomic<int> alerts{0};
};
