/*
 * Connects the processor to the page: it creates the command families and the web view, turns
 * model, MIDI and sign-in events into script calls, and passes window events on to the processor
 * and the web view. Simple events go straight out through evaluateScript(); MIDI parameter changes
 * and QvMessages go into notifyData, which the notification thread empties, and neither of the two
 * exists before onPageLoaded() has set m_pageLoaded. Posted tasks and the model's listener find
 * the editor through the weak token of alive. The destructor drops that token first, then unhooks
 * the callbacks, then destroys users before the objects they use.
 */
#include "core/QvAudioEditor/QvAudioEditor.h"

#include "core/BuildSettings.h"
#include "core/DebugModeManager.h"
#include "base/Log.h"
#include "core/ProductConstant.h"
#include "core/Processor/QvAudioProcessor.h"
#include "core/QvAudioEditor/PageAddress.h"
#include "core/Singleton.h"

#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include "core/NativeCommandHandler/AudioProcessorManagerNativeCommandHandler.h"
#include "core/NativeCommandHandler/FileSystemNativeCommandHandler.h"
#include "core/NativeCommandHandler/GearNativeCommandHandler.h"
#include "core/NativeCommandHandler/GuitarModelingNativeCommandHandler.h"
#include "core/NativeCommandHandler/IPCNativeCommandHandler.h"
#include "core/NativeCommandHandler/JavoNativeCommandHandler.h"
#include "core/NativeCommandHandler/LivePresetsNativeCommandHandler.h"
#include "core/NativeCommandHandler/LiveSigPathNativeCommandHandler.h"
#include "core/NativeCommandHandler/MidiNativeCommandHandler.h"
#include "core/NativeCommandHandler/MusicPageNativeCommandHandler.h"
#include "core/NativeCommandHandler/NativeNativeCommandHandler.h"
#include "core/NativeCommandHandler/OAuthNativeCommandHandler.h"

#include "ExternalBrowser.h"
#include "WebComponentWebview.h"

#include <json/json.h>

#include <mutex>

namespace {

const qv::log::Logger systemLogger{"system"};

std::mutex alertMutex;
std::function<void()>& alertPresenter()
{
    static std::function<void()> presenter;
    return presenter;
}

std::string styled(const Json::Value& value)
{
    return qv::native_command_handler::styledText(value);
}

// Puts the value on one line (indent -1). Bytes that are not valid UTF-8 become U+FFFD; with the
// default handler dump() would throw and the page's promise would stay unanswered.
std::string compact(const nlohmann::json& value)
{
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

} // namespace

void alertMissingEssentialFiles()
{
    // The presenter is copied under the lock and called outside it: std::mutex is not recursive,
    // so a presenter that called setAlertPresenter() with the lock held would deadlock.
    std::function<void()> presenter;
    {
        std::lock_guard lock(alertMutex);
        presenter = alertPresenter();
    }
    if (presenter) {
        presenter();
        return;
    }
    // Without a display (a host that only asks the editor's size) there is
    // nowhere to show a window; the ERROR line already says why.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
        return;
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::WarningIcon)
                       .withTitle("Unable to Load Essential Files")
                       .withMessage("Some required files are missing or corrupted due to installation issues. "
                                    "Please uninstall Lumora completely and reinstall the latest version.")
                       .withButton("How to Reinstall")
                       .withButton("CLOSE");
    // Returns at once, without a modal loop on the host's message thread. The first button answers
    // 1; the other one needs no action.
    juce::AlertWindow::showAsync(options, [](int result) {
        if (result == 1)
            qv::external_browser::open(qv::build::supportReinstallUrl);
    });
}

void QvAudioEditor::setAlertPresenter(std::function<void()> presenter)
{
    std::lock_guard lock(alertMutex);
    alertPresenter() = std::move(presenter);
}

// A key is the part of a command before its first dot. Keys must be unique, because the
// constructor stores by key and a repeated one would replace the earlier handler. After a key is
// renamed, commands with the old prefix fall through to the built-ins, which log them as
// unhandled.
const std::vector<QvAudioEditor::FamilyEntry>& QvAudioEditor::familyTable()
{
    // Families whose classes are not part of this build yet have no
    // factory and are left out of the table the editor builds.
    static const std::vector<FamilyEntry> table{
        {"Native", [](QvAudioProcessor&, QvAudioEditor&) { return std::make_unique<NativeNativeCommandHandler>(); }},
        {"FileSystem",
         [](QvAudioProcessor&, QvAudioEditor&) { return std::make_unique<FileSystemNativeCommandHandler>(); }},
        {"LiveSigPath",
         [](QvAudioProcessor& p, QvAudioEditor& e) {
             return std::make_unique<LiveSigPathNativeCommandHandler>(&p.liveSigPathModel(), &e, &p, &p.commandManager());
         }},
        {"LivePresets",
         [](QvAudioProcessor& processor, QvAudioEditor&) {
             return std::make_unique<LivePresetsNativeCommandHandler>(&processor, &processor.liveSigPathModel(),
                                                                      &processor.commandManager());
         }},
        {"IPC", [](QvAudioProcessor&, QvAudioEditor&) { return std::make_unique<IPCNativeCommandHandler>(); }},
        {"AudioProcessorManager",
         [](QvAudioProcessor&, QvAudioEditor&) {
             return std::make_unique<AudioProcessorManagerNativeCommandHandler>();
         }},
        {"MIDIControl",
         [](QvAudioProcessor& p, QvAudioEditor&) {
             return std::make_unique<MidiNativeCommandHandler>(&p.midiProcessor(), &p.liveSigPathModel());
         }},
        {"GuitarModeling",
         [](QvAudioProcessor& p, QvAudioEditor& e) { return std::make_unique<GuitarModelingNativeCommandHandler>(p, e); }},
        {"MusicPage",
         [](QvAudioProcessor&, QvAudioEditor&) { return std::make_unique<MusicPageNativeCommandHandler>(); }},
        {"Javo",
         [](QvAudioProcessor& p, QvAudioEditor& e) {
             return std::make_unique<JavoNativeCommandHandler>(p.javoManager(), e);
         }},
        {"Gear", [](QvAudioProcessor&, QvAudioEditor&) { return std::make_unique<GearNativeCommandHandler>(); }},
        {"OAuth", [](QvAudioProcessor&, QvAudioEditor&) { return std::make_unique<OAuthNativeCommandHandler>(); }},
    };
    return table;
}

QvAudioEditor::QvAudioEditor(QvAudioProcessor* processor, WebviewFactory makeWebview)
    : juce::AudioProcessorEditor(processor)
    , qvProcessor(processor)
    , midiProcessor(&processor->midiProcessor())
    , resizingHelper(std::make_unique<qv::ResizingHelper>(*processor))
    , alive(std::make_shared<QvAudioEditor*>(this))
{
    systemLogger.debug("QvAudioEditor constructor");
    setName("QvAudioEditor");

    // The factories get an editor still under construction: the web view, the volume timer and the
    // notification thread are null, so a family must not rely on them in its constructor.
    for (const auto& family : familyTable())
        if (family.create)
            commandFamilies[family.key] = family.create(*processor, *this);

    // Runs resized() before there is a web view, which is why resized() tests for null. The size
    // lives in the processor, where resized() writes each new one, so it outlasts this editor.
    setBounds(getX(), getY(), processor->windowWidth, processor->windowHeight);

    // The model keeps its listeners for good (there is no removal): the
    // listener checks that the editor is still there.
    std::weak_ptr<QvAudioEditor*> token = alive;
    qvProcessor->liveSigPathModel().on("didDeserializeJson", this, [token](std::string, void*, const QvArguments&) {
        if (const auto editor = token.lock(); editor && (*editor)->webview != nullptr) {
            (*editor)->webview->evaluateScript("Native.onNativeNotify('onUpdateSigpath')");
            (*editor)->webview->evaluateScript("Native.onNativeNotify('updateCurrentPresetName')");
        }
    });

    // Unlike the model's listener, these two hooks can be replaced, so they capture this directly;
    // the destructor has to replace both before the members they use go away.
    midiProcessor->setLearnListener([this](const juce::MidiMessage& message) { handleMidiLearn(message); });
    midiProcessor->setControllerCallback([this](int controller, int value) { processMidiAndNotify(controller, value); });

    volumeTimer = std::make_unique<util::VolumeTimer>(qvProcessor, util::VolumeTimer::kIntervalMs);
    volumeTimer->start();

    // The page may send commands from other threads as soon as it runs, so the families must be
    // complete by now: the map is read without a lock.
    createWebview(makeWebview);
    Singleton<qv::oauth::LoginService>::GetInstance().addDelegate(this);
}

void QvAudioEditor::createWebview(const WebviewFactory& makeWebview)
{
    webview = makeWebview ? makeWebview(browserId) : std::make_unique<qv::WebComponentWebview>(browserId);
    // Set before create(), so that a page that loads quickly finds a delegate for onPageLoaded().
    // Without that report no notification thread starts and, outside developer mode, the view
    // stays hidden.
    webview->setDelegte(this);
    const auto& debug = Singleton<qv::DebugModeManager>::GetInstance();
    const auto address = qv::getHTMLPath(product_constant::resourceFolderHolding("HTML/index.html"), debug.frontendInitUrl());
    if (address) {
        systemLogger.debug("htmlPath={}", *address);
        webview->create(this, *address, true);
    } else {
        systemLogger.error("Failed to get HTML path for webview.");
        webview->create(this, "", true);
        alertMissingEssentialFiles();
    }
    // Shown at once only for developers; otherwise once the page has loaded.
    webview->setVisible(debug.devSettingsEnabled());
}

QvAudioEditor::~QvAudioEditor()
{
    // Waits for a sign-in event on its way to this editor.
    Singleton<qv::oauth::LoginService>::GetInstance().removeDelegate(this);
    // Tasks already posted to the message thread find the editor gone.
    alive.reset();
    expireLifetime();
    // The MIDI processor outlives the editor: its hooks go back to the
    // processor's own handling.
    midiProcessor->setLearnListener(nullptr);
    // The lambda left behind in the MIDI processor holds the processor, not this, which would
    // dangle once the destructor ends.
    QvAudioProcessor* processor = qvProcessor;
    midiProcessor->setControllerCallback(
        [processor](int controller, int value) { processor->processFxMidi(controller, value); });
    commandFamilies.clear();
    systemLogger.debug("QvAudioEditor destructor");
    if (notifyThread) {
        // The thread never waits for the message thread (scripts are handed
        // over without waiting), so once woken it ends promptly: it is
        // waited for, never killed.
        notifyThread->stop();
        notifyThread.reset();
    }
    // Possible only now that the thread has ended: it holds raw pointers to notifyData and to the
    // web view destroyed below.
    notifyData.reset();
    resizingHelper.reset();
    volumeTimer.reset();
    webview.reset();
}

void QvAudioEditor::postToMessageThread(std::function<void(QvAudioEditor&)> f)
{
    // The token shows whether the editor still exists without prolonging its life. Testing it once
    // is enough, because the task and the destructor both run on the message thread and so cannot
    // overlap.
    std::weak_ptr<QvAudioEditor*> token = alive;
    juce::MessageManager::callAsync([token, f = std::move(f)] {
        if (const auto editor = token.lock())
            f(**editor);
    });
}

void QvAudioEditor::windowShow()
{
    systemLogger.debug("QvAudioEditor::windowShow");
    if (webview != nullptr)
        webview->evaluateScript("Native.onNativeNotify('openWindow')");
}

void QvAudioEditor::evaluateScript(const std::string& script)
{
    if (webview != nullptr)
        webview->evaluateScript(script);
}

void QvAudioEditor::notifyWebview(const std::string& event, const Json::Value& value)
{
    // Null, [] and {} count as no value and leave out the second argument; 0, false and an empty
    // string are values and are passed on.
    const bool empty = value.isNull() || ((value.isArray() || value.isObject()) && value.empty());
    evaluateScript(empty ? "Native.onNativeNotify('" + event + "')"
                         : "Native.onNativeNotify('" + event + "', " + styled(value) + ")");
}

void QvAudioEditor::resolvePromise(const std::string& promiseId, const nlohmann::json& value)
{
    // The id is the page's text: inside the quotes it stays text, whatever
    // it holds (a plain id reads as before).
    std::string quoted;
    // One pass over the id, so the added backslashes are not escaped again: a'b becomes a\'b and
    // cannot end the quoted string early. JavaScript reads \x3c back as '<', so the id keeps its
    // value while no closing script tag can appear in the script text.
    for (const char c : promiseId) {
        switch (c) {
        case '\\': quoted += "\\\\"; break;
        case '\'': quoted += "\\'"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '<': quoted += "\\x3c"; break;
        default:
            // The cast matters where char is signed: the UTF-8 byte 0xC3 would be -61, below 0x20,
            // and turn into a blank. As 195 it passes unchanged, while a tab (9) becomes a blank.
            if (static_cast<unsigned char>(c) < 0x20)
                quoted += ' ';
            else
                quoted += c;
        }
    }
    evaluateScript("Native.resolve('" + quoted + "', " + compact(value) + ")");
}

void QvAudioEditor::sendParamChangeMessageToListeners(int slot, float value)
{
    // The plug-in publishes no host parameters: a slot the host does not
    // know is not reported.
    const auto& parameters = qvProcessor->getParameters();
    if (slot >= 0 && slot < parameters.size())
        parameters[slot]->sendValueChangedMessageToListeners(value);
}

void QvAudioEditor::setPluginEditorSize(juce::AudioProcessorEditor& window, float width, float height)
{
    qv::setPluginEditorSize(window, width, height);
}

// Once both objects exist, further calls change nothing. Before the page has loaded it creates
// nothing, so callers must expect notifyData to be null. The data comes before the thread, which
// is given its raw address.
void QvAudioEditor::initMessageNotifyThread()
{
    if (webview == nullptr || !m_pageLoaded.load())
        return;
    if (!notifyData)
        notifyData = std::make_unique<MessageNotifyData>();
    if (!notifyThread) {
        notifyThread = std::make_unique<MessageNotifyThread>(notifyData.get(), webview.get(),
                                                             &qvProcessor->liveSigPathModel());
        notifyThread->startThread();
    }
}

void QvAudioEditor::wakeNotifyThread()
{
    if (notifyThread)
        notifyThread->endPause();
}

void QvAudioEditor::insertMessage(std::shared_ptr<QvMessage> message)
{
    initMessageNotifyThread();
    if (!notifyData)
        return; // the page has not loaded: the message is dropped
    notifyData->post(std::move(message));
}

void QvAudioEditor::insertBehaviorMessage(const std::string& behaviorName, const Json::Value& parameter)
{
    insertMessage(QvMessageFactory::createMessage(behaviorName, parameter));
}

void QvAudioEditor::processMidiAndNotify(int controllerNumber, int value)
{
    initMessageNotifyThread();
    // The chain and its MIDI maps change under the edit mutex (preset loads,
    // the page's assignments).
    const std::lock_guard edit(qvProcessor->liveSigPathModel().editMutex());
    qv::LiveSigPathImpl* path = qvProcessor->liveSigPathModel().m_liveSigPath;
    if (path == nullptr)
        throw std::runtime_error("uninitialized core");
    // The change is applied whether or not the page can be told about it.
    MessageNotifyData* data = notifyData.get();
    // The callback only records the change in notifyData; the notification thread sends it, so no
    // script is sent from here while the edit mutex is held.
    path->processMidi(controllerNumber, value, [data](const qv::FxIndex& index, int parameter, float changed) {
        if (data != nullptr)
            data->updateParam(index, parameter, changed);
    });
}

// Sends the page the first data byte, which for a control change is the controller number: the
// bytes B0 07 64 give 7. A message of a single byte gives 0.
void QvAudioEditor::handleMidiLearn(const juce::MidiMessage& message)
{
    if (webview != nullptr)
        webview->evaluateScript("Native.onNativeNotify('MIDIControl.MIDILearnReceived', " +
                                std::to_string(message.getRawDataSize() > 1 ? message.getRawData()[1] : 0) + ")");
    midiProcessor->learnStartMs = 0;
}

// A token gives authLoginResult with error false. Without one, the event that starts a sign-in
// gives authLoginEvent with error false, and any other named event gives authLoginResult with
// error true. A success event without a token is dropped, as only the token branch reports
// success.
void QvAudioEditor::oauthServiceCallback(qv::oauth::CallbackResult result)
{
    using qv::oauth::CallbackEvent;
    Json::Value payload(Json::objectValue);
    if (result.token) {
        payload["error"] = false;
        notifyWebview("authLoginResult", payload);
        return;
    }
    if (!result.event || *result.event == CallbackEvent::success
        || qv::oauth::eventName(*result.event).empty())
        return;
    const bool begins = *result.event == CallbackEvent::oneInstanceStartTheProcess;
    payload["error"] = !begins;
    payload["result"] = std::string(qv::oauth::eventName(*result.event));
    notifyWebview(begins ? "authLoginEvent" : "authLoginResult", payload);
}

void QvAudioEditor::onPageLoaded(const qv::IWebview*, const std::string&)
{
    if (webview != nullptr)
        webview->setVisible(true);
    // Lets initMessageNotifyThread() work from the next message or controller change on. Reloading
    // the page does not clear the flag, so messages are still queued meanwhile.
    m_pageLoaded = true;
}

void QvAudioEditor::focusGained(FocusChangeType)
{
    if (auto* library = qvProcessor->presetMenuManager())
        library->load(false);
    // focusLost() notes the settings file's time; a different time now means the file was written
    // since, for example by another instance, and it is read again.
    if (midiProcessor->getCurrentMIDISettingFileTimeStamp() != midiProcessor->settingsFileTimeMs.load())
        midiProcessor->LoadSetting(midiProcessor->path());
    qvProcessor->appModel().project()->guitarModeling()->manager().reloadChangedLists();
}

void QvAudioEditor::focusLost(FocusChangeType)
{
    if (webview != nullptr)
        webview->evaluateScript("Native.onNativeNotify('closePresetMenu')");
    midiProcessor->settingsFileTimeMs = midiProcessor->getCurrentMIDISettingFileTimeStamp();
}

void QvAudioEditor::handleCommandMessage(int commandId)
{
    if (webview != nullptr)
        webview->handleJuceCommandMessage(commandId);
}

void QvAudioEditor::resized()
{
    if (webview != nullptr)
        webview->resize(getWidth(), getHeight());
    qvProcessor->windowWidth = getWidth();
    qvProcessor->windowHeight = getHeight();
    for (juce::Component* c = this; c != nullptr; c = c->getParentComponent())
        systemLogger.info("component name: {}, width: {}, height: {}",
                          c->getName().isEmpty() ? std::string("Unknown") : c->getName().toStdString(),
                          c->getWidth(), c->getHeight());
}

void QvAudioEditor::stopPresetPreview()
{
    // The "LivePresets" family keeps the record of the previewed preset.
    const auto family = commandFamilies.find("LivePresets");
    if (auto* presets = family != commandFamilies.end()
                            ? dynamic_cast<LivePresetsNativeCommandHandler*>(family->second.get())
                            : nullptr)
        presets->stopPreview();
    else
        qvProcessor->liveSigPathModel().stopPreview();
}

void QvAudioEditor::reloadPage()
{
    // False also when there is no message manager. From another thread the posted task calls
    // reloadPage() again and then takes this branch; the caller returns without waiting for the
    // reload.
    if (juce::MessageManager::existsAndIsCurrentThread()) {
        if (webview != nullptr)
            webview->reload();
        return;
    }
    postToMessageThread([](QvAudioEditor& editor) { editor.reloadPage(); });
}
