// The native-command dispatcher: the page entry, the family step and the
// commands the editor answers itself.
#include "core/FileWrite.h"
#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/ProductConstant.h"
#include "core/Processor/QvAudioProcessor.h"
#include "core/QvAudioEditor/QvAudioEditor.h"
#include "core/Settings.h"

#include "fxlib/Lib/DspLibInfo.h"

#include <json/json.h>

#include <set>

namespace {

const qv::log::Logger commandLogger{"nativecmd"};
const qv::log::Logger systemLogger{"system"};
const qv::log::Logger defaultLogger{qv::log::Category::getDefault()};

// Names are compared whole, family included. Only the debug line that announces a command is left
// out for them; a failure is still logged.
const std::set<std::string>& cmdsToSkipLog()
{
    static const std::set<std::string> names{
        "Fx.GetRealtimeData",
        "Console.Log",
        "LiveSigPath.GetFxRealTimeData",
        "LiveSigPath.GetAmpCabRealTimeData",
        "LiveSigPath.GetOutputSettingFFTData",
        "Standalone.IsInputValid",
        "Standalone.getDeviceInfo",
        "AudioProcessorManager.IsStandaloneMode",
        "AudioProcessorManager.GetPerformanceMeasurement",
        "AudioDevice.GetCurrentDevice",
    };
    return names;
}

std::string utf8(const wchar_t* text)
{
    return juce::String(text).toStdString();
}

// Text of a page value for the log: strings as they are, numbers and
// booleans as their text, null as nothing, arrays and objects as JSON.
std::string logText(const Json::Value& value)
{
    // asString() throws for arrays and objects, so these are written out as JSON; the empty
    // indentation keeps the text on one log line.
    if (value.isArray() || value.isObject()) {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        return Json::writeString(writer, value);
    }
    return value.asString();
}

} // namespace

std::string QvAudioEditor::executeNativeCommand(const std::string& cmd, const std::string& p)
{
    Json::Value args;
    {
        // The reader's own verdict is not used: a text it cannot read runs
        // the command with what it built before it stopped.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::Reader reader;
        reader.parse(p, args);
#pragma GCC diagnostic pop
    }
    Json::Value result;
    executeNativeCommand(cmd, args, result);
    return qv::native_command_handler::styledText(result);
}

void QvAudioEditor::executeNativeCommand(const std::string& cmd, const Json::Value& args, Json::Value& result)
{
    if (cmdsToSkipLog().count(cmd) == 0)
        commandLogger.debug("!!! cmd = {}", cmd);
    // Nothing a command throws may reach the page's request, the message
    // loop or the host: it becomes the command's reply.
    try {
        // The family step decides by the prefix alone: once a handler is registered for it, the
        // built-ins are not tried, even for a command that handler does not know.
        if (executeNativeCommandByHandler(cmd, args, result))
            return;
        runBuiltIn(cmd, args, result);
    } catch (const std::exception& e) {
        commandLogger.error("cmd {} failed: {}", cmd, e.what());
        // Replaces the whole reply, so that fields a command had set before it threw do not reach
        // the page beside the error.
        result = Json::Value(Json::objectValue);
        result["error"] = e.what();
    } catch (...) {
        commandLogger.error("cmd {} failed", cmd);
        result = Json::Value(Json::objectValue);
        result["error"] = "unknown error";
    }
}

bool QvAudioEditor::executeNativeCommandByHandler(const std::string& cmd, const Json::Value& args, Json::Value& result)
{
    // Splits at the first dot: LiveSigPath.GetFxRealTimeData gives the family LiveSigPath and the
    // command GetFxRealTimeData. ReloadWebView has no dot and DSP.getInfo names no family in the
    // table, so both return false and reach runBuiltIn().
    const auto dot = cmd.find('.');
    if (dot == std::string::npos)
        return false;
    // Uses find() because operator[] would insert an entry for an unknown prefix and so change the
    // map while other loading threads read it.
    const auto family = commandFamilies.find(cmd.substr(0, dot));
    if (family == commandFamilies.end())
        return false;
    if (family->second == nullptr) {
        commandLogger.error("handler is nullptr. cmd = {}.", cmd);
        return false;
    }
    const std::string command = cmd.substr(dot + 1);
    NativeContext context{qvProcessor, this, webview.get(), command, args, result};
    family->second->processCommand(context);
    return true;
}

void* QvAudioEditor::executeNativeCommandWrapper(void* call)
{
    auto* record = static_cast<CallRecord*>(call);
    record->editor->executeNativeCommand(record->command, record->args, record->result);
    return nullptr;
}

void QvAudioEditor::RunInMessageLoop(const std::string& command, const Json::Value& args, Json::Value& result)
{
    // The record can live on this stack and hold references because the call below waits for the
    // wrapper to finish. The caller must not hold a lock the message thread may want, such as the
    // model's edit mutex, or both threads would wait for each other.
    CallRecord record{this, command, args, result};
    juce::MessageManager::getInstance()->callFunctionOnMessageThread(&executeNativeCommandWrapper, &record);
}

void QvAudioEditor::runBuiltIn(const std::string& cmd, const Json::Value& args, Json::Value& result)
{
    if (cmd == "ReloadWebView") {
        reloadPage();
    } else if (cmd == "ResetToFactoryDefault") {
        resetToFactoryDefault(result);
    } else if (cmd == "DSP.getInfo") {
        DspLibInfo info;
        GetDspLibInfo(info);
        result["date"] = utf8(info.date);
        result["time"] = utf8(info.time);
        result["revision"] = utf8(info.revision);
        result["run_mode"] = "plugin";
    } else if (cmd == "Console.Log") {
        // args is tested first because operator[] throws on a value that is neither an object nor
        // null. A missing type counts as JS_Qv_LOG; a type other than the two below is dropped
        // without a log line.
        const Json::Value type = args.isObject() ? args["type"] : Json::Value();
        const std::string message = logText(args.isObject() ? args["message"] : Json::Value());
        const std::string kind = type.isNull() ? "JS_Qv_LOG" : logText(type);
        if (kind == "JS_Qv_LOG")
            systemLogger.debug("{}", message);
        else if (kind == "JS_Qv_ERR")
            systemLogger.error("{}", message);
    } else {
        commandLogger.error("un-handle cmd = {}", cmd);
    }
}

// Works in stages with no way back: if the default preset fails to load near the end, everything
// reset before it stays reset, the page is not reloaded and the reply carries the error code.
void QvAudioEditor::resetToFactoryDefault(Json::Value& result)
{
    QvAudioProcessor& processor = *qvProcessor;
    tarn_settings::save(nullptr);
    processor.commandManager().reset();

    BottomBarModel& bar = *processor.appModel().bottomBar();
    if (auto* block = bar.inputLevel()->core())
        block->setParam(2, 0.5f);
    if (auto* block = bar.outputLevel()->core())
        block->setParam(2, 0.8f);
    Json::Value doubler(Json::objectValue);
    doubler["isActive"] = false;
    doubler["param"] = 6.0;
    bar.doubler().deserialize(doubler);
    bar.noiseGate().setThresholdParam(NoiseGateModel::kDefaultThreshold);
    bar.noiseGate().setEnabled(false);

    LiveSigPathModel& live = processor.liveSigPathModel();
    if (processor.engine() != nullptr) {
        // The live model's edit mutex before the tempo lock, as every
        // preset load takes them. The status callback only posts the page
        // event, so nothing waits for the page under the lock.
        std::lock_guard edit(live.editMutex());
        processor.bpmManager().lock()->setPresetMode(processor.engine(), live, std::nullopt);
    }

    Json::Value slots(Json::arrayValue);
    {
        // Held only while the slots in memory are cleared and released before the file is written,
        // so that disk time does not hold up MIDI changes or preset loads. One null is appended
        // per slot, so two slots would give [null, null].
        std::lock_guard edit(live.editMutex());
        for (auto& slot : live.quickSnapSlots) {
            slot = Json::Value();
            slots.append(Json::Value());
        }
    }
    json::writeJsonToFile(slots, product_constant::docPath() / ".quick_snap");

    if (!live.loadBundleDefaultPreset()) {
        defaultLogger.error("ResetToFactoryDefault: Failed to load bundle default preset.");
        result["success"] = false;
        result["error"] = "MISSING_DEFAULT_PRESET";
        return;
    }
    if (live.m_presetMenuManager != nullptr)
        live.m_presetMenuManager->setCurrentPreset("");
    // Comes last, so that the reloaded page asks for state that is already reset. Off the message
    // thread the reload is only posted, and the reply may go out before it.
    reloadPage();
    result["success"] = true;
}
