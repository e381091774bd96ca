/*
 * Answers questions about the chain and about the effects that can be built, and resets single
 * parameters. Queries on a block look it up under the edit mutex, while the catalogue queries do
 * not touch the chain and build a temporary effect where they need its parameters. Two neural
 * blocks are handled by name beside the registry, so a change to them has to be made in both the
 * id list and the parameter query.
 */
#include "core/NativeCommandHandler/LiveSigPath/ChainQueryCommands.h"

#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"
#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/NativeCommandHandler/CommandManager/BaseCommand.h"
#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"
#include "core/QvModel/LiveSigPathModel.h"

#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"

#include "Lib/FxRegistry.h"

#include <memory>
#include <mutex>

namespace qv::livesigpath {

using native_command_handler::intArgument;
using native_command_handler::textArgument;

namespace {

const log::Logger sigpathLogger{"sigpath"};

constexpr const char* kNeuralBlock = "native.NAMBlock";
constexpr const char* kNeuralAmp = "native.NAMAmp";
// The neural amp's bass, mid, treble and mix.
constexpr int kNeuralAmpParameters = 4;

// Leaves out "value", which getDspParameters adds for stepped parameters.
Json::Value parameterEntry(int index, const char* type)
{
    Json::Value entry;
    entry["index"] = index;
    entry["type"] = type;
    return entry;
}

} // namespace

void getSigpathObjType(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    std::lock_guard edit(target.model.editMutex());
    const CFx* fx = target.core.getFxFromSigPath(at);
    if (fx == nullptr) {
        sigpathLogger.warn("Effect pointer (fx) is null.");
        ctx.result = "";
        return;
    }
    std::string id;
    // A block without a descriptor replies with the same empty text as a missing block, only
    // without the warning.
    if (const IFxDescriptor* descriptor = fx->descriptor())
        // The ids are plain ASCII: each character's low byte.
        for (const wchar_t c : descriptor->productId())
            id += static_cast<char>(c & 0xff);
    ctx.result = id;
}

void dumpCurrentSigPath(const SigPathTarget& target, NativeContext& ctx)
{
    Json::Value preset;
    json::parseJsonText(target.model.serializeCachedPreset(), preset);
    ctx.result = Json::Value(Json::objectValue);
    // If the text did not parse to an object, "sigPath" is still present, but null.
    ctx.result["sigPath"] = preset.isObject() ? preset["sigPath"] : Json::Value();
}

void getDspIDs(const SigPathTarget&, NativeContext& ctx)
{
    ctx.result = Json::Value(Json::arrayValue);
    for (const std::string& key : DravikLib::GetFxIds())
        ctx.result.append(key);
    // Appended by hand, as getDspParameters answers for these two itself without creating an
    // effect.
    ctx.result.append(kNeuralBlock);
    ctx.result.append(kNeuralAmp);
}

void getDspParameters(const SigPathTarget&, NativeContext& ctx)
{
    const std::string id = textArgument(ctx.args, "dspID");
    // An empty array marks a known block with no parameters to list, unlike the untouched result
    // of an unknown id.
    if (id == kNeuralBlock) {
        ctx.result = Json::Value(Json::arrayValue);
        return;
    }
    if (id == kNeuralAmp) {
        ctx.result = Json::Value(Json::arrayValue);
        for (int i = 0; i < kNeuralAmpParameters; ++i)
            ctx.result.append(parameterEntry(i, "range"));
        return;
    }
    // The effect exists only to be asked for its parameters and is destroyed on return; it never
    // joins the chain.
    const std::unique_ptr<DravikLib::IFxCommon> fx(DravikLib::CreateFx(id));
    const int count = fx != nullptr ? fx->getNumParameters() : 0;
    // Returns before ctx.result becomes an array, which is how an unknown id differs from an empty
    // list.
    if (count <= 0)
        return;
    ctx.result = Json::Value(Json::arrayValue);
    for (int i = 0; i < count; ++i) {
        const auto [kind, values] = fx->getParameterTypeAndValueList(i);
        // Kind 0 is a continuous range and 1 a stepped parameter.
        Json::Value entry = parameterEntry(i, kind == 0 ? "range" : kind == 1 ? "step" : "unknown");
        // The first append turns the missing "value" into an array: steps 0, 0.5 and 1 give [0,
        // 0.5, 1]. Other kinds carry no "value".
        if (kind == 1)
            for (const float value : values)
                entry["value"].append(static_cast<double>(value));
        ctx.result.append(entry);
    }
}

void setFxParamToDefaultValue(const SigPathTarget& target, NativeContext& ctx)
{
    const FxIndex at = getFxIndexWithKey(ctx.args, "index");
    const int id = intArgument(ctx.args, "id");
    std::lock_guard edit(target.model.editMutex());
    CFx* fx = target.core.getFxFromSigPath(at);
    if (fx == nullptr) {
        sigpathLogger.error("invalid effect pointer (fx).");
        return;
    }
    // Without a known default the parameter keeps its value.
    if (const std::optional<float> value = target.core.extractFxParameterDefaultValue(fx, id))
        fx->setParameter(id, *value);
}

} // namespace qv::livesigpath
