/*
 * Turns one effect of the live signal path into JSON, either a full entry (serialize) or a reduced
 * one for scenes (serializeScene). Both sort the effect into a kind by its descriptor's product
 * id; the kind decides the id suffix and, in the full entry, the leading fields. Both share one
 * parameter routine, whose flag adds mappings and types. Nothing is kept between calls.
 */
#include "core/AudioSDKImpl/TarnGrapherFxSerializer.h"

#include "core/AudioSDKImpl/TarnAmp.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/log/EngineLog.h"

using qv::engine::LogLevel;
namespace category = qv::engine::category;

namespace qv {

namespace {

enum class Kind { Amp, Cabinet, Effect };

// An effect without a descriptor, or with an unlisted product id, falls through to Effect, so
// callers need no separate null check on the descriptor.
Kind kindOf(const CFxMidiDeco& effect)
{
    const IFxDescriptor* descriptor = effect.descriptor();
    if (descriptor == nullptr)
        return Kind::Effect;
    const std::wstring product = descriptor->productId();
    if (product == L"TarnOneAmp")
        return Kind::Amp;
    if (product == L"DorvelCab")
        return Kind::Cabinet;
    return Kind::Effect;
}

// The suffix exists only in the returned text; the effect keeps its own id. An amp and a cabinet
// that share the id "u1" therefore stay distinct as "u1@@AmpHead" and "u1@@AmpCab".
std::string uniqueIdOf(const CFxMidiDeco& effect, Kind kind)
{
    switch (kind) {
    case Kind::Amp:
        return effect.uniqueId() + "@@AmpHead";
    case Kind::Cabinet:
        return effect.uniqueId() + "@@AmpCab";
    case Kind::Effect:
        break;
    }
    return effect.uniqueId();
}

// The amp's controls as panel items, numbered across every display.
Json::Value panelItems(const tarn_amp::param::Layout& layout)
{
    Json::Value items;
    // The counter runs on across displays: one with three items takes 0 to 2, and the next display
    // starts at 3.
    int paramId = 0;
    const auto add = [&](Json::Value item) {
        item["paramID"] = paramId++;
        items.append(item);
    };
    for (const auto& display : layout.displays()) {
        const Json::Value ui = display->getUILayout();
        if (ui.isArray())
            for (const Json::Value& item : ui)
                add(item);
        else
            add(ui);
    }
    return items;
}

Json::Value parameterValues(const CFxMidiDeco& effect, bool withMappings)
{
    // Created as an array so that an effect without parameters yields [] and not null.
    Json::Value parameters(Json::arrayValue);
    const int count = effect.getNumParameters();
    for (int i = 0; i < count; ++i) {
        Json::Value parameter(Json::objectValue);
        parameter["index"] = i;
        parameter["value"] = static_cast<double>(effect.getParameter(i));
        if (withMappings) {
            // -1 means unmapped and leaves the key out; 0 is a real controller or slot number and
            // is written.
            if (const int controller = effect.midiForParamter(i); controller != -1)
                parameter["midi_cc"] = controller;
            if (const int slot = effect.getFirstAutomationByIndex(i); slot != -1)
                parameter["automation"] = slot;
            int type = 0;
            // The power parameter has type 1 whatever the type table holds. For the others, both a
            // missing entry and a stored -1 become 0.
            if (i == kPowerParamIndex) {
                type = 1;
            } else if (const auto found = effect.paramTypes().find(i); found != effect.paramTypes().end()) {
                type = found->second == -1 ? 0 : found->second;
            }
            parameter["type"] = type;
        }
        parameters.append(parameter);
    }
    return parameters;
}

} // namespace

Json::Value TarnGrapherFxSerializer::serialize(const CFxMidiDeco* effect, const LiveSigPathImpl* liveSigPath)
{
    if (effect == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "Inner effect pointer (innerFx) is null in TarnGrapherFxSerializer.");
        return {};
    }
    Json::Value entry(Json::objectValue);
    const Kind kind = kindOf(*effect);
    switch (kind) {
    case Kind::Amp: {
        entry["descriptor"] = "TarnOneAmp";
        entry["ampId"] = effect->name();
        // The layout sits in the wrapped amp's model. If the cast fails or no layout has loaded,
        // the entry goes out without "panel".
        const auto* amp = dynamic_cast<const TarnAmp*>(effect->wrapped().get());
        const tarn_amp::param::Layout* layout = amp != nullptr ? amp->model().layout() : nullptr;
        if (layout != nullptr)
            entry["panel"]["elements"]["items"] = panelItems(*layout);
        break;
    }
    case Kind::Cabinet:
        entry["descriptor"] = "TarnAmpCab";
        entry["cabType"] = "DorvelCab";
        break;
    case Kind::Effect:
        entry["descriptor"] = effect->name();
        entry["ModulePresetName"] = effect->modulePresetName();
        break;
    }
    entry["uniqueid"] = uniqueIdOf(*effect, kind);
    entry["active"] = effect->IsActive();
    // Selection is by object identity, so a second effect of the same name is not marked; without
    // a signal path nothing is selected.
    const audioprocessor::AudioProcessor* self = effect;
    entry["selected"] = liveSigPath != nullptr && liveSigPath->selectedProcessor() == self;
    entry["Parameters"] = parameterValues(*effect, true);
    return entry;
}

Json::Value TarnGrapherFxSerializer::serializeScene(const CFxMidiDeco* effect, const LiveSigPathImpl*)
{
    if (effect == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "Inner effect pointer (innerFx) is null in TarnGrapherFxSerializer.");
        return {};
    }
    Json::Value entry(Json::objectValue);
    entry["uniqueid"] = uniqueIdOf(*effect, kindOf(*effect));
    entry["active"] = effect->IsActive();
    entry["Parameters"] = parameterValues(*effect, false);
    return entry;
}

} // namespace qv
