/*
 * Turns effect blocks into JSON. The generic serializer passes a block to the registered
 * components that accept it, and these write a plain effect, a mixer, or a splitter with its whole
 * tree of paths and middle effects. The splitter uses the effect component for the blocks inside
 * it, and the delegate supplies what lies outside a block, such as whether it is selected. Each
 * component fills a local value and assigns it at the end, so one that fails leaves the output as
 * it was.
 */
#include "QvAudioSDK/live_integration/SigpathSerializer/SigpathSerializer.h"

#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/log/EngineLog.h"

#include <algorithm>

namespace qv {

using audioprocessor::AudioProcessor;
using audioprocessor::AudioProcessorGroup;
using audioprocessor::SerialAudioProcessorGroup;
using engine::LogLevel;
namespace category = engine::category;

// The value starts as JSON null and stays so when no component writes to it.
Json::Value SigpathSerializer::serialize(const CFx& block, int index) const
{
    Json::Value out;
    serialize(block, index, out);
    return out;
}

void SigpathSerializer::appendComponentSerializer(std::unique_ptr<detail::SigpathComponentSerializer>&& serializer)
{
    if (!serializer)
        return;
    const auto present =
        std::find_if(m_components.begin(), m_components.end(), [&](const auto& s) { return s.get() == serializer.get(); });
    if (present == m_components.end())
        m_components.push_back(std::move(serializer));
}

void GenericSigpathSerializer::serialize(const CFx& block, int index, Json::Value& out) const
{
    if (m_delegate == nullptr)
        return;
    // Components are asked in the order they were appended. One that accepts the block and returns
    // false ends the walk, while after a success the later ones are still asked.
    for (const auto& component : m_components)
        if (component->isAccept(block) && !component->serializeToJson(out, *m_delegate, block, index))
            return;
}

namespace detail {

bool SigpathCFXSerializer::serializeToJson(Json::Value& out, const SigPathSerializerDelegate& delegate, const CFx& block, int) const
{
    Json::Value element;
    if (!delegate.serializeFxForPreset(element, block))
        return false;
    if (!element.isMember("dspId"))
        element["dspId"] = block.name();
    // Set after the delegate has filled the element, so these values win over keys of the same
    // name. For dspId above it is the other way round: the block's name is just a fallback.
    element["ModulePresetName"] = block.modulePresetName();
    element["active"] = block.IsActive();
    element["selected"] = delegate.isCurrentSelected(block);
    const int count = block.getNumParameters();
    // Left untyped, so a block without parameters gets JSON null here and not an empty array.
    Json::Value parameters;
    for (int i = 0; i < count; ++i) {
        Json::Value parameter(Json::objectValue);
        parameter["id"] = i;
        parameter["value"] = static_cast<double>(block.getParameter(i));
        // The delegate has to add its part before append, which stores a copy of the object.
        delegate.serializeMidiParam(parameter, block, i);
        parameters.append(parameter);
    }
    element["param"] = parameters;
    // A block of another type is still written: the error is logged and the element goes out
    // without a unique id.
    if (const auto* deco = dynamic_cast<const CFxMidiDeco*>(&block)) {
        element["id"] = deco->uniqueId();
    } else {
        engine::log(LogLevel::Error, category::kSigpath, "dynamic_cast to CFxMidiDeco failed");
        element["id"] = "";
    }
    if (Json::Value config = block.serializeConfig(); !config.isNull())
        element["fxConfig"] = config;
    out = std::move(element);
    return true;
}

bool SigpathMixerSerializer::serializeToJson(Json::Value& out, const SigPathSerializerDelegate& delegate, const CFx& block, int) const
{
    const auto* mixer = dynamic_cast<const Mixer*>(&block);
    if (mixer == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "serializeMixerParam error, dynamic_cast to mixer failed");
        return false;
    }
    Json::Value element(Json::objectValue);
    struct Keys {
        int parameter;
        const char* midi;
        const char* automation;
    };
    Json::Value param(Json::objectValue);
    // Ties the mixer's parameters 1 to 4 to their key names. A lookup result of -1 means no
    // assignment and writes no key, and with no keys at all "param" is left out.
    for (const Keys keys : {Keys{1, "midi_cc_gain1", "automation_gain1"}, Keys{2, "midi_cc_pan1", "automation_pan1"},
                            Keys{3, "midi_cc_gain2", "automation_gain2"}, Keys{4, "midi_cc_pan2", "automation_pan2"}}) {
        if (const int cc = mixer->midiForParamter(keys.parameter); cc != -1)
            param[keys.midi] = cc;
        if (const int slot = mixer->getFirstAutomationByIndex(keys.parameter); slot != -1)
            param[keys.automation] = slot;
    }
    if (!param.empty())
        element["param"] = param;
    element["linked"] = mixer->linked();
    Json::Value channels(Json::arrayValue);
    // The number of channels comes from the splitter tied to the mixer; without one the array is
    // written empty.
    const int paths = mixer->splitter() != nullptr ? mixer->splitter()->size() : 0;
    for (int i = 0; i < paths; ++i) {
        Json::Value channel(Json::objectValue);
        // Gain and pan alternate in the parameter numbers: path 0 has gain 1 and pan 2, path 1 has
        // gain 3 and pan 4. Further paths have no parameters and are written as 0.
        channel["pan"] = i < 2 ? static_cast<double>(mixer->mixFx()->getParameter(i == 0 ? 2 : 4)) : 0.0;
        channel["gain"] = i < 2 ? static_cast<double>(mixer->mixFx()->getParameter(i == 0 ? 1 : 3)) : 0.0;
        channel["index"] = i;
        channels.append(channel);
    }
    element["channels"] = channels;
    element["active"] = mixer->IsActive();
    element["selected"] = delegate.isCurrentSelected(block);
    element["dspId"] = mixer->name();
    out = std::move(element);
    return true;
}

namespace {

Json::Value serializeDualPathToJson(const AudioProcessorGroup& group, const SigPathSerializerDelegate& delegate)
{
    const SigpathCFXSerializer effects;
    Json::Value dual(Json::objectValue);
    for (int i = 0; i < group.size(); ++i) {
        const auto* path = dynamic_cast<const SerialAudioProcessorGroup*>(group.at(i));
        if (path == nullptr)
            continue;
        Json::Value pathJson(Json::objectValue);
        // This is the child's place in the group, so it stays right when a child that is not a
        // serial chain is skipped.
        pathJson["index"] = i;
        Json::Value fx(Json::arrayValue);
        for (int e = 0; e < path->size(); ++e) {
            const auto* block = dynamic_cast<const CFx*>(path->at(e));
            Json::Value element;
            // A block that cannot be written is left out of its path.
            if (block != nullptr && effects.serializeToJson(element, delegate, *block, e))
                fx.append(element);
        }
        pathJson["Fx"] = fx;
        dual["sigPaths"].append(pathJson);
    }
    dual["type"] = "dualPath";
    return dual;
}

} // namespace

bool SigpathSplitterSerializer::serializeToJson(Json::Value& out, const SigPathSerializerDelegate& delegate, const CFx& block, int) const
{
    const auto* splitter = dynamic_cast<const Splitter*>(&block);
    Json::Value element(Json::objectValue);
    element["dspId"] = "Splitter";
    element["active"] = block.IsActive();
    element["selected"] = delegate.isCurrentSelected(block);
    Json::Value parameters(Json::arrayValue);
    for (int i = 0; i < 4; ++i) {
        Json::Value parameter(Json::objectValue);
        parameter["id"] = i;
        parameter["value"] = static_cast<double>(block.getParameter(i));
        parameters.append(parameter);
    }
    element["param"] = parameters;
    Json::Value groups(Json::arrayValue);
    if (splitter != nullptr) {
        Json::Value first = serializeDualPathToJson(*splitter, delegate);
        // The index is tested first because operator[] would add a missing entry. Paths beyond the
        // second are written as disabled.
        for (int i = 0; i < splitter->size(); ++i)
            if (first["sigPaths"].isValidIndex(static_cast<Json::ArrayIndex>(i)))
                first["sigPaths"][i]["enabled"] = i < 2 ? splitter->pathEnabled(i) : false;
        groups.append(first);

        const MiddleFxGroup& middle = splitter->middleFxGroup();
        MiddleFxGroup::List::const_iterator walk, end;
        {
            std::lock_guard guard(middle.mutex());
            walk = middle.list().begin();
            end = middle.list().end();
        }
        const SigpathCFXSerializer effects;
        Json::Value middleGroups(Json::arrayValue);
        // Middle groups are gathered apart and added at the end, so one middle effect that cannot
        // be written drops all of them, while the splitter's own paths stay in the output.
        bool written = true;
        while (walk != end && written) {
            // A list of mix, a, split, mix, b gives "middleFx" with a, "dualPath" for the split's
            // paths, then "middleFx" with b.
            const auto mix = std::find_if(walk, end, [](const auto& m) { return m->IsMixInput(); });
            if (mix == end)
                break;
            // A run ends at the next split, or at the next mixer when the
            // reader was given two "middleFx" groups in a row.
            const auto split = std::find_if(std::next(mix), end, [](const auto& m) { return m->IsSplitOutput() || m->IsMixInput(); });
            Json::Value fx(Json::arrayValue);
            int k = 0;
            for (auto it = std::next(mix); it != split; ++it, ++k) {
                Json::Value effect;
                // An entry that is no CFx is written as null and so keeps its place in the run.
                if (const CFx* wrapped = (*it)->CastToCFx()) {
                    if (!effects.serializeToJson(effect, delegate, *wrapped, k)) {
                        written = false;
                        break;
                    }
                }
                fx.append(effect);
            }
            Json::Value middleFx(Json::objectValue);
            middleFx["type"] = "middleFx";
            middleFx["Fx"] = fx;
            middleGroups.append(middleFx);
            // A trailing run of middle effects (no split after it) is written
            // as a last "middleFx" group, which the reader accepts.
            if (split == end)
                break;
            // The walk resumes on this mix input, not behind it, because it opens the next run.
            if ((*split)->IsMixInput()) {
                walk = split;
                continue;
            }
            if (const auto* paths = dynamic_cast<const AudioProcessorGroup*>(static_cast<const CFx*>(split->get())))
                middleGroups.append(serializeDualPathToJson(*paths, delegate));
            walk = std::next(split);
        }
        if (written)
            for (const Json::Value& group : middleGroups)
                groups.append(group);
    }
    element["sigPath"] = groups;
    out = std::move(element);
    return true;
}

} // namespace detail
} // namespace qv
