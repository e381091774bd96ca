// The family "AudioProcessorManager": the bottom bar (levels, noise gate,
// doubler), input mixing, output mute, the tuner and input-level detection.
#include "base/Log.h"
#include "core/NativeCommandHandler/AudioProcessorManagerNativeCommandHandler.h"
#include "core/NativeCommandHandler/LevelDetection/InputLevelDetection.h"
#include "core/Processor/QvAudioProcessor.h"
#include "core/WebView/IWebview.h"

namespace {

// Carries out the page's commands for the bottom bar, noise gate, input mixing, output mute, tuner
// and level detection. Each handler checks ctx.args first, then reaches the model or the engine
// through ctx.processor, either of which may be absent, and leaves its answer in ctx.result. The
// handlers that end in hostUpdate raise the state flag on every path. Learning and detection go on
// after the command has returned, so they receive m_page and copied pointers instead of ctx.
const qv::log::Logger audioLogger{"audio"};
const qv::log::Logger presetLogger{"preset"};

using namespace qv::native_command_handler;

// Both ends are accepted: 420.0 and 460.0 pass, 460.5 is refused.
constexpr double kMinA4Hz = 420.0;
constexpr double kMaxA4Hz = 460.0;

void hostUpdate(NativeContext& ctx)
{
    handlerCommandFlags(ctx, PluginStateChanged);
}

// The members of a bottom bar object the model can take, each of its own
// JSON type; a member of another type is left out, as if missing. An
// absent "inputLevelLock" keeps the current lock (the model would read it
// as false).
Json::Value presentBottomBarMembers(const Json::Value& args, const BottomBarModel& bar)
{
    // The const reference matters: reading a missing key through it gives null, where a non-const
    // lookup would insert the key. The static empty object stands in for arguments that are not an
    // object and outlives the reference.
    static const Json::Value none(Json::objectValue);
    const Json::Value& given = args.isObject() ? args : none;
    Json::Value members(Json::objectValue);
    members["inputLevelLock"] =
        given["inputLevelLock"].isBool() ? given["inputLevelLock"] : qvValueToJson(bar.get("inputLevelLock"));
    // A level's object is created only when a numeric member is copied into it. {"inputLevel":
    // {"level": 0.5, "levelInDb": "x"}} yields {"inputLevel": {"level": 0.5}}, and an object with
    // neither number adds nothing.
    for (const char* level : {"inputLevel", "outputLevel"}) {
        const Json::Value& values = given[level];
        if (!values.isObject())
            continue;
        for (const char* key : {"level", "levelInDb"})
            if (values[key].isNumeric())
                members[level][key] = values[key];
    }
    // These two are passed on whole; the types of their inner members are not checked here.
    for (const char* part : {"doubler", "noiseGate"})
        if (given[part].isObject())
            members[part] = given[part];
    return members;
}

} // namespace

void AudioProcessorManagerNativeCommandHandler::setBottomBar(NativeContext& ctx)
{
    // Without a processor nothing is stored, but the state flag below is still raised.
    if (ctx.processor != nullptr) {
        BottomBarModel& bar = *ctx.processor->appModel().bottomBar();
        bar.deserializeJson(presentBottomBarMembers(ctx.args, bar));
    }
    hostUpdate(ctx);
}

void AudioProcessorManagerNativeCommandHandler::getNoiseGateStatus(NativeContext& ctx)
{
    if (ctx.processor == nullptr)
        return;
    const NoiseGateModel& gate = ctx.processor->appModel().bottomBar()->noiseGate();
    // The state is read once, so the status text and the decision to report a threshold agree.
    const NoiseGateModel::State state = gate.state();
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["status"] = NoiseGateModel::stateText(state);
    if (state == NoiseGateModel::State::On) {
        // While the gate is on, the block's own parameter is reported; the model's threshold
        // stands in only when there is no block.
        qv::tarn::IBlock* block = gate.core();
        const float threshold = block != nullptr ? block->paramValue(NoiseGateModel::kThresholdParam) : gate.threshold();
        ctx.result["threshold"] = static_cast<double>(threshold);
    }
}

void AudioProcessorManagerNativeCommandHandler::setNoiseGate(NativeContext& ctx)
{
    // The optionals keep a missing member apart from false or 0.0.
    const std::optional<bool> enabled = boolMember(ctx.args, "enabled");
    const std::optional<double> threshold = numberMember(ctx.args, "threshold");
    ctx.result = false;
    // Both arguments are checked before either is applied, so {"enabled": true, "threshold": 1.5}
    // leaves the gate as it was. The range test is written as a negation so that NaN, which fails
    // every comparison, is refused as well.
    if (!enabled) {
        presetLogger.error("missing key `enabled` in param");
    } else if (threshold && !(*threshold >= 0.0 && *threshold <= 1.0)) {
        audioLogger.error("invalid threshold param value: {}", *threshold);
    } else if (ctx.processor != nullptr) {
        NoiseGateModel& gate = ctx.processor->appModel().bottomBar()->noiseGate();
        gate.setEnabled(*enabled);
        // Switching off ignores a threshold given with it.
        if (*enabled && threshold)
            gate.setThresholdParam(static_cast<float>(*threshold));
        ctx.result = true;
    }
    hostUpdate(ctx);
}

void AudioProcessorManagerNativeCommandHandler::triggerNoiseGateLearning(NativeContext& ctx)
{
    if (ctx.processor == nullptr)
        return;
    // The id and the editor pointer are copied here because the callback may run after ctx has
    // gone.
    const std::string promiseId = textArgument(ctx.args, "promiseId");
    NativeCommandEditor* editor = ctx.editor;
    // The job may end after the editor: its reply goes through the family's
    // token and is dropped once the family is gone.
    ctx.processor->appModel().bottomBar()->noiseGate().startLearning(
        [page = m_page, editor, promiseId](std::optional<float> learned) {
            // Without an editor there is no promise to settle, so the learned value is dropped
            // here.
            if (editor == nullptr)
                return;
            page->run([&] {
                // A learning run without a value still resolves the promise, with null, so the
                // page is not left waiting.
                editor->resolvePromise(promiseId, learned ? nlohmann::json(static_cast<double>(*learned))
                                                          : nlohmann::json());
            });
        });
}

void AudioProcessorManagerNativeCommandHandler::setInputMixingMode(NativeContext& ctx)
{
    const bool mix = boolMember(ctx.args, "mix").value_or(false);
    // With one host input there is nothing to mix or keep apart.
    if (ctx.processor != nullptr && ctx.processor->getTotalNumInputChannels() != 1) {
        // 0 stands for mixing and 1 for keeping the inputs apart; GetInputMixingMode reads it back
        // the same way. The mode is stored before the routing update that follows it.
        ctx.processor->m_inputMode = mix ? 0 : 1;
        ctx.processor->updateIORoutingState();
    }
    hostUpdate(ctx);
}

void AudioProcessorManagerNativeCommandHandler::setOutputMuteState(NativeContext& ctx)
{
    // A missing "muted" is only logged and the engine keeps its mute state.
    const std::optional<bool> muted = boolMember(ctx.args, "muted");
    if (!muted)
        presetLogger.error("missing key `muted` in param");
    else if (ctx.processor != nullptr && ctx.processor->engine() != nullptr)
        ctx.processor->engine()->muteOutput(*muted);
    hostUpdate(ctx);
}

void AudioProcessorManagerNativeCommandHandler::getTunerStatus(NativeContext& ctx)
{
    qv::tarn::IAudioProcessorManager* engine = ctx.processor != nullptr ? ctx.processor->engine() : nullptr;
    // Without an engine the result stays as the caller left it, instead of an object with made-up
    // values.
    if (engine == nullptr)
        return;
    ctx.result = Json::Value(Json::objectValue);
    ctx.result["active"] = engine->isTunerOn();
    ctx.result["muted"] = engine->isTunerMuted();
    ctx.result["a4freq"] = static_cast<double>(engine->getTunerA4Freq());
}

void AudioProcessorManagerNativeCommandHandler::setTunerA4Frequency(NativeContext& ctx)
{
    const std::optional<double> hz = numberMember(ctx.args, "a4freq");
    // False stands for every refusal and for a missing engine; otherwise the engine's own answer
    // replaces it.
    ctx.result = false;
    if (!hz) {
        presetLogger.error("missing key `A4_freq` in param");
        return;
    }
    // The negated form refuses NaN together with values outside the range.
    if (!(*hz >= kMinA4Hz && *hz <= kMaxA4Hz)) {
        audioLogger.error("invalid A4_freq param value: {}", *hz);
        return;
    }
    if (ctx.processor != nullptr && ctx.processor->engine() != nullptr)
        ctx.result = ctx.processor->engine()->setTunerA4Freq(static_cast<float>(*hz));
}

void AudioProcessorManagerNativeCommandHandler::startDetection(NativeContext& ctx, bool timeLimited)
{
    qv::tarn::IAudioProcessorManager* engine = ctx.processor != nullptr ? ctx.processor->engine() : nullptr;
    // Detection works on the engine's input block, so without an engine or that block the command
    // does nothing.
    qv::tarn::IBlock* input = engine != nullptr ? engine->input() : nullptr;
    if (input == nullptr)
        return;
    // The pointer is copied out so that the script callback does not refer to ctx, which detection
    // may outlive.
    qv::IWebview* webview = ctx.webview;
    // Bundles what detection needs from this side: the token that guards access, the way to run a
    // script in the page, and the level model.
    qv::level_detection::Page page{m_page,
                                   [webview](const std::string& script) {
                                       if (webview != nullptr)
                                           webview->evaluateScript(script);
                                   },
                                   ctx.processor->appModel().bottomBar()->inputLevel()};
    qv::level_detection::start(*input, std::move(page),
                               timeLimited ? qv::level_detection::Mode::timed : qv::level_detection::Mode::continuous);
}

void AudioProcessorManagerNativeCommandHandler::cancelDetection(NativeContext& ctx)
{
    // With an input block the cancel call also gets the level model; without one only the general
    // stop request is left.
    qv::tarn::IAudioProcessorManager* engine = ctx.processor != nullptr ? ctx.processor->engine() : nullptr;
    if (engine != nullptr && engine->input() != nullptr)
        qv::level_detection::cancel(*engine->input(), ctx.processor->appModel().bottomBar()->inputLevel());
    else
        qv::level_detection::requestStop();
}
