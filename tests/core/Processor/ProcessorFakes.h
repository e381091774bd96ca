/*
 * Replaces the processor's library and editor with recorders and supplies small helpers for
 * driving it in tests. The library notes its start-up calls in one process-wide list, and the
 * editor notes what it is sent in its own locked log, both as plain strings that tests compare
 * whole. attachFakeEditor connects such an editor to a processor, pumpUntil lets queued messages
 * run until a condition holds, and FixedPlayHead plays the host's part for the tempo.
 */
#pragma once

// Stand-ins for the processor's missing neighbours: an in-memory preset
// library that records the start-up calls, and an editor that records what
// the processor sends to the page.
#include "core/Processor/PresetMenuManager.h"
#include "core/Processor/ProcessorEditor.h"
#include "core/Processor/QvAudioProcessor.h"

#include <juce_events/juce_events.h>

#include <json/json.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakePresetMenuManager : public qv::PresetMenuManager {
public:
    // Calls made on any instance, in order.
    static std::vector<std::string>& calls()
    {
        // Nothing empties this list, so comparing it whole works only in a process where no
        // earlier instance has recorded calls.
        static std::vector<std::string> list;
        return list;
    }

    std::optional<qv::PresetRef> getCurrentPreset() const override { return std::nullopt; }
    void setCurrentPreset(const std::string&) override {}
    std::optional<qv::PresetRef> getPreset(const std::string&) const override { return std::nullopt; }
    std::filesystem::path getPresetFile(const std::string&, qv::PresetFileType, bool) const override { return {}; }
    void reloadPresetMeta(const std::string&) override {}
    std::vector<std::string> bankUuids() const override { return {}; }
    bool hasBank(const std::string&) const override { return false; }
    std::vector<std::string> presetNamesOfBank(const std::string&) const override { return {}; }
    bool createPreset(const std::string&, const std::string&, const std::string&) override { return false; }
    bool deletePreset(const std::string&, const std::string&) override { return false; }
    std::unique_ptr<qv::PresetLibrary> loadFactoryLibrary() const override
    {
        calls().push_back("loadFactoryLibrary");
        // Null stands for a library that could not be provided; the processor has to start without
        // it.
        return nullptr;
    }
    bool load(bool factoryRoot) override
    {
        calls().push_back(factoryRoot ? "load(true)" : "load(false)");
        return true;
    }
    void importBundleBanksToDoc() override { calls().push_back("importBundleBanksToDoc"); }
    bool createBank(BankType type, const std::string& uuid, const std::string& name, const std::string& text,
                    bool cloud, const std::string& last) override
    {
        // The uuid is recorded by its length, because a newly made one differs between runs. A
        // local bank "User" of type 1 gives "createBank(1,36,User,,local,)", where empty arguments
        // leave nothing between the commas.
        calls().push_back("createBank(" + std::to_string(static_cast<int>(type)) + "," + std::to_string(uuid.size()) +
                          "," + name + "," + text + "," + (cloud ? "cloud" : "local") + "," + last + ")");
        return true;
    }
};

// One log takes all kinds of calls, each with its own leading word, so the order between scripts,
// notifications and messages is kept.
class FakeEditor : public IProcessorEditor {
public:
    bool hasWebview() const override { return true; }
    bool pageLoaded() const override { return loaded; }
    void evaluateScript(const std::string& script) override { record("script " + script); }
    void notifyWebview(const std::string& event, const Json::Value& value) override
    {
        record("notify " + event + " " + compact(value));
    }
    void stopPresetPreview() override { record("stopPresetPreview"); }
    void reloadPage() override { record("reloadPage"); }
    void processMidiAndNotify(int controller, int value) override
    {
        record("midi " + std::to_string(controller) + " " + std::to_string(value));
    }
    void insertBehaviorMessage(const std::string& name, const Json::Value& parameter) override
    {
        record("message " + name + " " + compact(parameter));
    }

    std::vector<std::string> entries() const
    {
        // Returns a copy made under the lock, so callers can walk it while another thread is still
        // recording.
        std::lock_guard lock(mutex);
        return log;
    }
    bool has(const std::string& entry) const
    {
        // Searches the copy with the lock already released. Taking the lock here as well would
        // block, as entries() locks the same non-recursive mutex.
        const auto all = entries();
        return std::find(all.begin(), all.end(), entry) != all.end();
    }

    bool loaded = false;

    static std::string compact(const Json::Value& value)
    {
        Json::StreamWriterBuilder writer;
        // Without indentation the writer puts everything on one line. Tests build their expected
        // text through this same function, so both sides are formatted alike.
        writer["indentation"] = "";
        return Json::writeString(writer, value);
    }

private:
    void record(std::string entry)
    {
        std::lock_guard lock(mutex);
        log.push_back(std::move(entry));
    }
    mutable std::mutex mutex;
    std::vector<std::string> log;
};

// Installs the fake editor factory for a processor and returns its editor.
inline FakeEditor* attachFakeEditor(QvAudioProcessor& processor)
{
    // The factory is static and thus shared by all processors, so it is cleared again right after
    // use. The cast holds only if the editor returned is the one made here, so call this before
    // the processor has any other editor.
    QvAudioProcessor::setEditorFactory([](QvAudioProcessor&) { return std::make_unique<FakeEditor>(); });
    auto* editor = static_cast<FakeEditor*>(processor.ensureEditor());
    QvAudioProcessor::setEditorFactory(nullptr);
    return editor;
}

// Runs the message loop until the condition holds or a few seconds pass.
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested first, so one that already holds returns without running any
    // messages. Call this on the message thread, which is the one allowed to run the dispatch
    // loop.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        // Short slices of 5 ms let the condition be tested often, so the wait ends soon after it
        // holds.
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
    }
    return true;
}

// A play head reporting a fixed tempo, or none.
class FixedPlayHead : public juce::AudioPlayHead {
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        // Zero or less leaves the tempo unset in the position, which is how a host without a tempo
        // looks to the processor.
        if (tempo > 0.0)
            info.setBpm(tempo);
        return info;
    }
    double tempo = 0.0;
};
