// The table of the family "AudioProcessorManager", and its commands about
// the host, the machine, the settings and the engine's audio settings.
#include "core/NativeCommandHandler/AudioProcessorManagerNativeCommandHandler.h"

#include "core/BuildSettings.h"
#include "core/DebugModeManager.h"
#include "base/Log.h"
#include "core/NativeCommandHandler/LevelDetection/InputLevelDetection.h"
#include "core/Processor/PluginState.h"
#include "core/Processor/QvAudioProcessor.h"
#include "core/Settings.h"
#include "core/Singleton.h"

#include <fstream>
#include <sstream>

namespace {

const qv::log::Logger audioLogger{"audio"};
const qv::log::Logger systemLogger{"system"};

using namespace qv::native_command_handler;

// Folds a missing processor and a missing engine into one null pointer, so callers need a single
// check.
qv::tarn::IAudioProcessorManager* engineOf(const NativeContext& ctx)
{
    return ctx.processor != nullptr ? ctx.processor->engine() : nullptr;
}

std::string hostPath()
{
    return juce::File::getSpecialLocation(juce::File::hostApplicationPath).getFullPathName().toStdString();
}

std::string osVersion()
{
    // Stays empty when neither file opens; the answer is then the system's name followed by a
    // space.
    std::string release;
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        // The first file that opens decides, even if it holds no VERSION_ID; the second is only a
        // fallback for a missing or unreadable first one.
        if (!in)
            continue;
        std::stringstream text;
        text << in.rdbuf();
        release = text.str();
        break;
    }
    // On Linux, a file with VERSION_ID="22.04" gives "Linux 22.04".
    return juce::SystemStats::getOperatingSystemName().toStdString() + " " + qv::host_facts::osReleaseVersion(release);
}

} // namespace

// The base class receives this table before m_page is constructed. Capturing this is fine at that
// point, but m_page may be used only when a command runs, not while the table is being built.
AudioProcessorManagerNativeCommandHandler::AudioProcessorManagerNativeCommandHandler()
    : NativeCommandHandler({
          {"AppVersion", [](NativeContext& ctx) { ctx.result = qv::build::version; }},
          {"AppFormat",
           [](NativeContext& ctx) {
               ctx.result = qv::host_facts::appFormat(QvAudioProcessor::currentWrapperType.load());
           }},
          {"OSVersion", [](NativeContext& ctx) { ctx.result = osVersion(); }},
          {"HostDeviceInfo", hostDeviceInfo},
          {"HostVersion", [](NativeContext& ctx) { ctx.result = qv::host_facts::fileName(hostPath()); }},
          {"SetSystemParam", setSystemParam},
          {"SetBpmStatus", setBpmStatus},
          {"GetBpmStatus", getBpmStatus},
          {"GetSysSettings",
           [](NativeContext& ctx) {
               // Null settings are answered as a JSON null without going through the conversion.
               const nlohmann::json settings = tarn_settings::load();
               ctx.result = settings.is_null() ? Json::Value() : pluginstate::toJsoncpp(settings);
           }},
          {"SaveSettings", saveSettings},
          {"isPreviewingPreset",
           [](NativeContext& ctx) {
               // Looked up without creating it: no part of the program sets it.
               const QvValue& previewing =
                   ctx.processor != nullptr ? ctx.processor->appModel()._get("previewing") : QvValue();
               // The tests run in this order for a reason: a missing value must not be
               // dereferenced, and std::get throws when the variant holds another type. Missing,
               // non-boolean and false all answer false.
               ctx.result = previewing && previewing->index() == kQvBool && std::get<kQvBool>(*previewing);
           }},
          {"GetBottomBar",
           [](NativeContext& ctx) {
               if (ctx.processor != nullptr)
                   ctx.result = ctx.processor->appModel().bottomBar()->serializeToJson();
           }},
          {"SetBottomBar", setBottomBar},
          {"ChannelNum",
           [](NativeContext& ctx) {
               if (auto* engine = engineOf(ctx))
                   ctx.result = engine->getChannelNum();
           }},
          {"GetNoiseGateStatus", getNoiseGateStatus},
          {"SetNoiseGate", setNoiseGate},
          {"TriggerNoiseGateLearningAsync", [this](NativeContext& ctx) { triggerNoiseGateLearning(ctx); }},
          {"GetDoubler",
           [](NativeContext& ctx) {
               if (ctx.processor != nullptr)
                   ctx.result = ctx.processor->appModel().bottomBar()->doubler().serialize();
           }},
          {"SetDoubler",
           [](NativeContext& ctx) {
               // The flag after this is raised even when there is no processor to change.
               if (ctx.processor != nullptr)
                   ctx.processor->appModel().bottomBar()->doubler().deserialize(ctx.args);
               handlerCommandFlags(ctx, PluginStateChanged);
           }},
          {"SetMousePos", setMousePos},
          {"SetInputMixingMode", setInputMixingMode},
          {"GetInputMixingMode",
           [](NativeContext& ctx) {
               if (ctx.processor == nullptr)
                   return;
               ctx.result = Json::Value(Json::objectValue);
               ctx.result["mix"] = ctx.processor->m_inputMode.load() == 0;
               // Mixing is offered for exactly two host inputs; with one input SetInputMixingMode
               // leaves the mode alone too.
               ctx.result["enabled"] = ctx.processor->getTotalNumInputChannels() == 2;
           }},
          {"GetTunerStatus", getTunerStatus},
          {"GetTunerPitchInfo",
           [](NativeContext& ctx) {
               if (auto* engine = engineOf(ctx)) {
                   ctx.result = Json::Value(Json::objectValue);
                   ctx.result["note"] = engine->getTunerPitchNote();
                   ctx.result["offset"] = static_cast<double>(engine->getTunerPitchOffsetInCent());
               }
           }},
          {"ToggleTuner",
           [](NativeContext& ctx) {
               if (auto* engine = engineOf(ctx)) {
                   // The new state is read back from the engine instead of being computed, so the
                   // page sees what the engine holds after the call. Without an engine there is no
                   // answer, yet the state flag is still raised.
                   engine->setTunerOn(!engine->isTunerOn());
                   ctx.result = engine->isTunerOn();
               }
               handlerCommandFlags(ctx, PluginStateChanged);
           }},
          {"ToggleTunerMute",
           [](NativeContext& ctx) {
               if (auto* engine = engineOf(ctx)) {
                   // Works as ToggleTuner does: flip, then answer with the state read back.
                   engine->setTunerMuted(!engine->isTunerMuted());
                   ctx.result = engine->isTunerMuted();
               }
               handlerCommandFlags(ctx, PluginStateChanged);
           }},
          {"SetTunerA4Frequency", setTunerA4Frequency},
          {"isDebug",
           [](NativeContext& ctx) {
               ctx.result = Singleton<qv::DebugModeManager>::GetInstance().devSettingsEnabled();
           }},
          {"IsStandaloneMode", [](NativeContext& ctx) { ctx.result = false; }},
          {"HostName",
           [](NativeContext& ctx) { ctx.result = qv::host_facts::fileNameWithoutExtension(hostPath()); }},
          {"SetOutputMuteState", setOutputMuteState},
          {"GetOutputMuteState",
           [](NativeContext& ctx) {
               auto* engine = engineOf(ctx);
               // A missing engine counts as not muted, so this command answers a boolean in every
               // case.
               ctx.result = engine != nullptr && engine->getMuteState();
           }},
          {"LoadFrontEndData", loadFrontEndData},
          {"SaveFrontEndData", saveFrontEndData},
          {"StartAudoDetectVolume", [this](NativeContext& ctx) { startDetection(ctx, true); }},
          {"StartAudoDetectVolumeWithoutTimeLimit", [this](NativeContext& ctx) { startDetection(ctx, false); }},
          {"CancelAudoDetectVolume", cancelDetection},
          {"GetPerformanceMeasurement", performanceMeasurement},
          {"LogAbnormalAudioInfoAndTryAbort", logAbnormalAudioInfo},
      })
{
}

AudioProcessorManagerNativeCommandHandler::~AudioProcessorManagerNativeCommandHandler()
{
    // This only asks detection to stop, and it may still be running when the next line expires the
    // token. The expiry is what keeps late results and a late learning reply off the page.
    qv::level_detection::requestStop();
    m_page->expire();
}

void AudioProcessorManagerNativeCommandHandler::hostDeviceInfo(NativeContext& ctx)
{
    // The wrapper type is kept as an atomic number and must be cast back to the JUCE enum before
    // JUCE can describe it.
    const auto wrapper = static_cast<juce::AudioProcessor::WrapperType>(QvAudioProcessor::currentWrapperType.load());
    Json::Value info(Json::objectValue);
    info["osVersion"] = osVersion();
    // Left empty but present, so the page finds the same six keys in each answer.
    info["osBuild"] = "";
    info["cpuModel"] = juce::SystemStats::getCpuModel().toStdString();
    info["userRegion"] = juce::SystemStats::getUserRegion().toStdString();
    info["pluginType"] = juce::AudioProcessor::getWrapperTypeDescription(wrapper);
    info["DAW"] = juce::PluginHostType().getHostDescription();
    ctx.result = info;
}

void AudioProcessorManagerNativeCommandHandler::saveSettings(NativeContext& ctx)
{
    // The settings writer takes any value: only an object is a settings
    // document, so anything else would lose the user's settings.
    const nlohmann::json settings = ctx.args.isObject() ? pluginstate::toNlohmann(ctx.args) : nlohmann::json();
    // Tested after the conversion, so both a non-object argument and a conversion that gives no
    // object end here with the stored settings untouched.
    if (!settings.is_object()) {
        systemLogger.warn("SaveSettings: the settings are not a JSON object; nothing saved");
        return;
    }
    tarn_settings::save(settings);
}

void AudioProcessorManagerNativeCommandHandler::setSystemParam(NativeContext& ctx)
{
    auto* engine = engineOf(ctx);
    if (engine == nullptr)
        return;
    // Filled in locally first; the engine sees nothing of it until all checks below have passed.
    qv::audioprocessor::SystemParam settings;
    // A missing or mistyped number arrives as 0. {"sampleRate": 48000} alone therefore gives 0
    // channels and is refused below.
    settings.sampleRate = intArgument(ctx.args, "sampleRate");
    // The page's buffer size goes into this field only; the block limit is taken from the
    // processor further down.
    settings.reserved = intArgument(ctx.args, "bufferSize");
    settings.inChannels = intArgument(ctx.args, "channels");
    // The output is fixed at two channels; "channels" from the page sets only the input side.
    settings.outChannels = 2;
    settings.changeMask = 32;
    // The engine's own tempo and the host's longest block stay: the page
    // changes neither, and a smaller block limit would make the host's
    // blocks allocate on the audio thread.
    settings.bpm = engine->getBpm();
    settings.maxBlockSize = ctx.processor->preparedMaxBlock();
    // The engine sizes its effects from the rate: only the rates it runs at
    // and one or two channels reach it.
    if (!QvAudioProcessor::isSupportedSampleRate(settings.sampleRate) || settings.inChannels < 1 ||
        settings.inChannels > 2) {
        // Both values are logged because either one can be the cause; the engine keeps its current
        // parameters.
        audioLogger.warn("SetSystemParam: unsupported sampleRate {} or channels {}; nothing changed",
                         settings.sampleRate, settings.inChannels);
        return;
    }
    engine->setGlobalSystemParam(settings);
}

void AudioProcessorManagerNativeCommandHandler::setMousePos(NativeContext& ctx)
{
    // Read now and captured by value, since the arguments may be gone when the posted call runs.
    const int x = intArgument(ctx.args, "posX");
    const int y = intArgument(ctx.args, "posY");
    NativeCommandEditor* editor = ctx.editor;
    if (editor == nullptr)
        return;
    // Runs after this command has answered; the editor may be gone by then,
    // and without an X display there is no pointer to move.
    juce::MessageManager::callAsync([lifetime = editor->lifetime(), editor, x, y] {
        // This test must come before any use of editor: the captured raw pointer says nothing
        // about whether the editor still exists, only the lifetime handle does.
        if (lifetime.expired())
            return;
        juce::Component* component = editor->dialogParent();
        if (component == nullptr || juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            return;
        // The page's position is relative to the dialog's parent component. With that component at
        // (100, 50) on an unscaled screen, posX 20 and posY 10 give the screen point (120, 60).
        const auto screen = component->localPointToGlobal(juce::Point<float>(static_cast<float>(x), static_cast<float>(y)));
        juce::Desktop::getInstance().getMainMouseSource().setScreenPosition(screen);
    });
}

namespace qv::host_facts {

std::string appFormat(int wrapperType)
{
    // The values are JUCE's enum numbers, and the gaps are deliberate cases of the default: 0, 4
    // and 7 all give "Undefined".
    switch (wrapperType) {
    case 1:
        return "VST";
    case 2:
        return "VST3";
    case 3:
        return "Audio Unit";
    case 5:
        return "AAX";
    case 6:
        return "Standalone";
    case 8:
        return "LV2";
    default:
        return "Undefined";
    }
}

std::string fileName(std::string_view path)
{
    // "/opt/host/app.bin" gives "app.bin", a path without a slash comes back whole, and one that
    // ends in a slash gives an empty name.
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string fileNameWithoutExtension(std::string_view path)
{
    const std::string name = fileName(path);
    // Only the last extension goes: "app.bin" becomes "app" and "app.1.2" becomes "app.1". A dot
    // at position 0 does not count, so ".app" stays whole instead of becoming empty.
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string osReleaseVersion(std::string_view osRelease)
{
    // The views walk over the caller's text without copying it; only the value found is copied, on
    // return.
    std::string_view rest = osRelease;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // The last line may lack a newline. Without the npos case, end + 1 would wrap to 0 and the
        // loop would start over from the same text for ever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        constexpr std::string_view key = "VERSION_ID=";
        // The key must stand at the very start of the line, so "BUILD_VERSION_ID=7" is passed
        // over. The first matching line ends the search.
        if (line.substr(0, key.size()) != key)
            continue;
        line.remove_prefix(key.size());
        // A carriage return has to go before the quotes are looked at, or the closing quote would
        // not be the last character.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Quotes are removed only as a matching pair. The size test keeps a lone quote, which is
        // both first and last character, from being treated as a pair and making size() - 2 wrap
        // around.
        if (line.size() >= 2 && (line.front() == '"' || line.front() == '\'') && line.back() == line.front())
            line = line.substr(1, line.size() - 2);
        return std::string(line);
    }
    return {};
}

} // namespace qv::host_facts
