#pragma once

// The plug-in's user interface: one per processor, made when the host first
// opens a window and kept until the processor goes. Host windows only wrap
// it (QvAudioEditorWrapper), so the page, its state, the command families
// and the timers live on while no window is open.
//
// It owns the web view that shows the page, the native-command families the
// page reaches through the dispatcher, the level-meter timer, the resizing
// helper and, once the page has loaded, the notification thread that sends
// MIDI-driven events to the page in batches.
//
// Threads: construction, windows, focus, resizing, timers and destruction on
// the message thread; native commands on the web view's loading threads
// (several at once; the family table is read-only after construction); the
// MIDI hooks on the processor's job worker. Page scripts may be sent from
// any thread: the web view hands them over without waiting.
#include "core/Login/LoginService.h"
#include "core/MIDI/Message/MessageNotifyThread.h"
#include "core/MIDI/Message/QvMessage.h"
#include "core/NativeCommandHandler/NativeCommandHandler.h"
#include "core/Processor/ProcessorEditor.h"
#include "core/QvAudioEditor/EditorSize.h"
#include "core/QvAudioEditor/VolumeTimer.h"

#include "IWebview.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <json/value.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QvAudioProcessor;
class MidiProcessor;

class QvAudioEditor : public juce::AudioProcessorEditor,
                      public qv::IWebviewDelegate,
                      public IProcessorEditor,
                      public NativeCommandEditor,
                      public qv::oauth::LoginDelegate {
public:
    using WebviewFactory = std::function<std::unique_ptr<qv::IWebview>(const juce::Uuid& browserId)>;
    using FamilyFactory = std::function<std::unique_ptr<NativeCommandHandler>(QvAudioProcessor&, QvAudioEditor&)>;
    struct FamilyEntry {
        const char* key;
        FamilyFactory create; // empty while the family's class is not part of the build
    };

    // The families in the order the constructor creates them.
    static const std::vector<FamilyEntry>& familyTable();

    // Builds the editor; makeWebview replaces the platform web view (tests).
    explicit QvAudioEditor(QvAudioProcessor* processor, WebviewFactory makeWebview = {});
    ~QvAudioEditor() override;

    void windowShow();

    // --- native commands
    // The page entry: parses p, dispatches, returns the reply as styled text.
    std::string executeNativeCommand(const std::string& cmd, const std::string& p) override;
    // The dispatcher: a family, else a built-in; the reply goes into result.
    void executeNativeCommand(const std::string& cmd, const Json::Value& args, Json::Value& result) override;
    bool executeNativeCommandByHandler(const std::string& cmd, const Json::Value& args, Json::Value& result);
    // For juce::MessageManager::callFunctionOnMessageThread with a CallRecord.
    static void* executeNativeCommandWrapper(void* call);
    struct CallRecord {
        QvAudioEditor* editor;
        std::string command;
        const Json::Value& args;
        Json::Value& result;
    };
    // Runs the dispatcher for command on the message thread and waits for it.
    void RunInMessageLoop(const std::string& command, const Json::Value& args, Json::Value& result);

    // --- page scripts
    void notifyWebview(const std::string& event, const Json::Value& value) override;
    void resolvePromise(const std::string& promiseId, const nlohmann::json& value) override;
    using NativeCommandEditor::resolvePromise;
    void evaluateScript(const std::string& script) override;

    // --- notification thread and MIDI hooks
    void insertMessage(std::shared_ptr<QvMessage> message);
    void initMessageNotifyThread();
    void processMidiAndNotify(int controllerNumber, int value) override;
    void handleMidiLearn(const juce::MidiMessage& message);

    // --- the account sign-in: every event of the process's sign-in service
    // becomes "authLoginEvent" (a sign-in begins) or "authLoginResult" (its
    // outcome) for the page; the account token never reaches the page.
    void oauthServiceCallback(qv::oauth::CallbackResult result) override;

    // --- page and window events
    void onPageLoaded(const qv::IWebview* webview, const std::string& url) override;
    void focusGained(FocusChangeType type) override;
    void focusLost(FocusChangeType type) override;
    void handleCommandMessage(int commandId) override;
    void resized() override;

    // --- what the command families ask of their editor
    void sendParamChangeMessageToListeners(int slot, float value) override;
    void setPluginEditorSize(juce::AudioProcessorEditor& window, float width, float height) override;
    juce::Component* dialogParent() override { return this; }
    void wakeNotifyThread() override;

    // --- what the processor asks of its editor
    bool hasWebview() const override { return webview != nullptr; }
    bool pageLoaded() const override { return m_pageLoaded.load(); }
    void stopPresetPreview() override;
    void reloadPage() override;
    void insertBehaviorMessage(const std::string& behaviorName, const Json::Value& parameter) override;
    juce::AudioProcessorEditor* component() override { return this; }
    void windowShowOnOpen() override { windowShow(); }

    QvAudioProcessor& audioProcessor() const { return *qvProcessor; }
    qv::IWebview* getWebview() const { return webview.get(); }
    const juce::Uuid& getBrowserId() const { return browserId; }
    MessageNotifyThread* getNotifyThread() const { return notifyThread.get(); }

    // Shows the missing-files alert; tests replace it (an empty function
    // restores the alert window).
    static void setAlertPresenter(std::function<void()> presenter);

    std::map<std::string, std::unique_ptr<NativeCommandHandler>> commandFamilies;

private:
    void createWebview(const WebviewFactory& makeWebview);
    void runBuiltIn(const std::string& cmd, const Json::Value& args, Json::Value& result);
    void resetToFactoryDefault(Json::Value& result);
    // Runs f on the message thread later, unless the editor is gone by then.
    void postToMessageThread(std::function<void(QvAudioEditor&)> f);

    QvAudioProcessor* qvProcessor;
    std::atomic<bool> m_pageLoaded{false};
    std::unique_ptr<qv::IWebview> webview;
    const juce::Uuid browserId;
    std::unique_ptr<util::VolumeTimer> volumeTimer;
    std::unique_ptr<MessageNotifyData> notifyData;
    std::unique_ptr<MessageNotifyThread> notifyThread;
    MidiProcessor* midiProcessor;
    std::unique_ptr<qv::ResizingHelper> resizingHelper;
    std::shared_ptr<QvAudioEditor*> alive;
};

// The missing-files alert: "How to Reinstall" opens the support article.
void alertMissingEssentialFiles();
