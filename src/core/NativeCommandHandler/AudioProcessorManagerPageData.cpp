// The family "AudioProcessorManager": the tempo, the page's saved data and
// the diagnostics.
#include "core/JsonHelpers.h"
#include "base/Log.h"
#include "core/NativeCommandHandler/AudioProcessorManagerNativeCommandHandler.h"
#include "core/Processor/PluginState.h"
#include "core/Processor/QvAudioProcessor.h"
#include "core/UserSetting.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const qv::log::Logger audioLogger{"audio"};
const qv::log::Logger sigpathLogger{"sigpath"};
const qv::log::Logger systemLogger{"system"};

using namespace qv::native_command_handler;

// The tempo the engine follows now: none in host mode while the host
// reports none. Takes the tempo lock.
std::optional<float> effectiveTempo(QvAudioProcessor& processor)
{
    auto tempo = processor.bpmManager().lock();
    if (tempo->mode == BpmManager::Mode::host)
        return tempo->hostBpm;
    return tempo->bpm;
}

qv::MutexGuarded<Json::Value>& storeOf(QvAudioProcessor& processor, const Json::Value& args)
{
    // Only a JSON true chooses the instance: the text "true" does not.
    return boolMember(args, "isInstanceScope").value_or(false) ? processor.frontendInstanceData()
                                                                  : processor.frontEndData();
}

} // namespace

void AudioProcessorManagerNativeCommandHandler::getBpmStatus(NativeContext& ctx)
{
    if (ctx.processor == nullptr)
        return;
    nlohmann::json status;
    {
        auto tempo = ctx.processor->bpmManager().lock();
        status = toJson(tempo->getStatus());
    }
    ctx.result = pluginstate::toJsoncpp(status);
}

void AudioProcessorManagerNativeCommandHandler::setBpmStatus(NativeContext& ctx)
{
    const auto refuse = [&ctx] {
        ctx.result = Json::Value(Json::objectValue);
        ctx.result["success"] = false;
        ctx.result["error"] = "INVALID_PARAMS";
        handlerCommandFlags(ctx, PluginStateChanged);
    };
    const Json::Value& modeText = ctx.args.isObject() ? ctx.args["mode"] : Json::Value::nullSingleton();
    if (!modeText.isString()) {
        audioLogger.warn("cannot find key `mode` in param");
        return refuse();
    }
    const auto mode = qv::json::to<BpmManager::Mode>(nlohmann::json(modeText.asString()));
    if (mode.hasError()) {
        audioLogger.warn("invalid mode value: {}", modeText.asString());
        return refuse();
    }
    // A tempo given as text counts as no tempo.
    std::optional<float> bpm;
    if (const auto given = numberMember(ctx.args, "bpm"))
        bpm = static_cast<float>(*given);
    if (bpm && mode.value() == BpmManager::Mode::host) {
        audioLogger.warn("bpm should not be specified when mode is `host`");
        return refuse();
    }
    if (bpm && !(*bpm >= BpmManager::kMinBpm && *bpm <= BpmManager::kMaxBpm)) {
        audioLogger.warn("unsupported bpm value: {}", *bpm);
        return refuse();
    }
    if (ctx.processor != nullptr && ctx.processor->engine() != nullptr) {
        LiveSigPathModel& live = ctx.processor->liveSigPathModel();
        // The live model's edit lock before the tempo lock, as a preset load
        // takes them.
        std::lock_guard edit(live.editMutex());
        auto tempo = ctx.processor->bpmManager().lock();
        switch (mode.value()) {
        case BpmManager::Mode::global:
            tempo->setGlobalMode();
            break;
        case BpmManager::Mode::host:
            tempo->setHostMode(ctx.processor->engine());
            break;
        case BpmManager::Mode::preset:
            tempo->setPresetMode(ctx.processor->engine(), live, bpm);
            break;
        }
    }
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["success"] = true;
    handlerCommandFlags(ctx, PluginStateChanged);
}

void AudioProcessorManagerNativeCommandHandler::loadFrontEndData(NativeContext& ctx)
{
    if (ctx.processor == nullptr)
        return;
    const std::string key = textArgument(ctx.args, "key");
    auto store = storeOf(*ctx.processor, ctx.args).lock();
    if (store->isObject() && store->isMember(key))
        ctx.result = (*store)[key];
    else
        systemLogger.warn("key not found. key = {}", key);
}

void AudioProcessorManagerNativeCommandHandler::saveFrontEndData(NativeContext& ctx)
{
    if (ctx.processor == nullptr)
        return;
    const std::string key = textArgument(ctx.args, "key");
    const Json::Value& value = ctx.args.isObject() ? ctx.args["value"] : Json::Value::nullSingleton();
    const bool userScope = !boolMember(ctx.args, "isInstanceScope").value_or(false);
    auto store = storeOf(*ctx.processor, ctx.args).lock();
    if (!store->isObject())
        *store = Json::Value(Json::objectValue);
    (*store)[key] = value;
    // The instance store travels with the plug-in state; the user store is
    // written through at once, keeping what others keep in the file.
    if (userScope)
        qv::user_setting::update([&store](Json::Value& document) { document["FrontEndData"] = *store; });
}

void AudioProcessorManagerNativeCommandHandler::performanceMeasurement(NativeContext& ctx)
{
    if (ctx.processor == nullptr)
        return;
    const juce::AudioProcessLoadMeasurer& load = ctx.processor->loadMeasurer();
    Json::Value figures(Json::objectValue);
    figures["dspLoad"] = static_cast<double>(static_cast<float>(std::clamp(load.getLoadAsProportion(), 0.0, 1.0) * 100.0));
    figures["xRunCount"] = load.getXRunCount();
    figures["cpuCores"] = juce::SystemStats::getNumCpus();
    // Not measured on this platform.
    figures["cpuLoad"] = Json::Value();
    figures["memUsageMB"] = Json::Value();
    figures["memUsageLoad"] = Json::Value();
    ctx.result = figures;
}

void AudioProcessorManagerNativeCommandHandler::logAbnormalAudioInfo(NativeContext& ctx)
{
    if (ctx.processor == nullptr)
        return;
    QvAudioProcessor& processor = *ctx.processor;
    std::string preset;
    if (const qv::PresetMenuManager* library = processor.presetMenuManager())
        if (const auto current = library->getCurrentPreset())
            preset = current->name;
    const std::optional<float> tempo = effectiveTempo(processor);
    const std::string tempoText = tempo ? fmt::format("optional({})", *tempo) : std::string("none");
    // The ERROR record reaches crash reports: it names the preset, the rate
    // and the tempo. The chain, with the paths of the user's impulse
    // responses, stays in the local log.
    sigpathLogger.error("fatal error, preset: {}, sampleRate: {}, bpm: {}", preset, processor.getSampleRate(),
                        tempoText);
    sigpathLogger.debug("fatal error, sigPath: {}", processor.liveSigPathModel().serializeCachedPreset());
}
