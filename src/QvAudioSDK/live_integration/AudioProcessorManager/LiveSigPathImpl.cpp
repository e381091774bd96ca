/*
 * Edits the member chain of the live path and turns its members into grapher entries. A preset
 * load checks the document, has the preset helper's builder make a full set of members, exchanges
 * them with those of the root chain and then destroys the old ones. Single effects come from the
 * same helper but enter through the grapher, which addresses them by group, channel and index. The
 * two delegates write splitter and mixer entries themselves and pass effects to a writer that
 * calls back into the path's effect serializer.
 */
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/SigPathPresetBuilder/SigpathPresetBuilder.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/log/EngineLog.h"

#include <array>
#include <cmath>

namespace qv {

using audioprocessor::AudioProcessor;
using engine::LogLevel;
namespace category = engine::category;

namespace {

// Takes a plain pointer because it runs while the base class is being constructed, before the path
// owns the helper.
std::unique_ptr<CFx> globalEQFrom(const SigPathPresetHelper* helper)
{
    return helper != nullptr ? helper->createGlobalEQ() : nullptr;
}

// What a preset's "bpm" may be: what reads as a number without throwing
// and stays finite as a float (every effect is handed the tempo).
bool isTempo(const Json::Value& value)
{
    // Text is refused because asFloat would throw on it, and 1e300 because it becomes infinite as
    // a float. A boolean passes and reads as 0 or 1.
    return value.isNull() || value.isBool() || (value.isNumeric() && std::isfinite(value.asFloat()));
}

} // namespace

namespace {

// The writer that asks the sig path's effect serializer for one view's entry.
template <class SigPath>
FxEntryWriter viewWriter(const SigPath& self,
                         Json::Value (GrapherFxSerializer::*view)(const CFxMidiDeco*, const LiveSigPathImpl*))
{
    // The writer keeps a reference to the path and looks up the serializer at each call, so it
    // must not outlive the path.
    return [&self, view](const CFxMidiDeco* effect) {
        GrapherFxSerializer* serializer = self.fxSerializer();
        return serializer != nullptr ? (serializer->*view)(effect, &self) : Json::Value();
    };
}

} // namespace

template <class SigPath>
FxEntryWriter ProductSigPathGrapherSerializer<SigPath>::serializeFxsToJson() const
{
    return viewWriter(static_cast<const SigPath&>(*this), &GrapherFxSerializer::serialize);
}

template <class SigPath>
FxEntryWriter ProductSigPathGrapherSerializer<SigPath>::serializeSceneFxsToJson() const
{
    return viewWriter(static_cast<const SigPath&>(*this), &GrapherFxSerializer::serializeScene);
}

// The member templates are defined in this source file, so this instantiation is what lets other
// units link to them.
template class ProductSigPathGrapherSerializer<LiveSigPathImpl>;

Json::Value ConcreteSigpathGroupGrapherSerializeDelegate::Serialize(const AudioProcessor& processor) const
{
    // Selection is decided by object identity. Only splitter and mixer entries receive the flag
    // here; an effect's entry is left as the writer returns it.
    const bool selected = m_flow.selectedProcessor() == &processor;
    if (processor.isSplitter()) {
        const auto* splitter = dynamic_cast<const Splitter*>(&processor);
        if (splitter == nullptr)
            return {};
        Json::Value entry = splitter->Serialize();
        entry["selected"] = selected;
        return entry;
    }
    if (processor.isMixer()) {
        const auto* mixer = dynamic_cast<const Mixer*>(&processor);
        if (mixer == nullptr)
            return {};
        Json::Value entry = mixer->serialize();
        entry["selected"] = selected;
        return entry;
    }
    // Calling an empty std::function would throw, so a missing writer gives null instead.
    if (const auto* effect = dynamic_cast<const CFxMidiDeco*>(&processor))
        return m_writer ? m_writer(effect) : Json::Value();
    return {};
}

Json::Value ConcreteSigpathGroupGrapherSceneSerializeDelegate::Serialize(const AudioProcessor& processor) const
{
    if (processor.isSplitter()) {
        const auto* splitter = dynamic_cast<const Splitter*>(&processor);
        if (splitter == nullptr)
            return {};
        Json::Value entry = splitter->Serialize();
        // Scene data is matched by "uniqueid", and the splitter has its name stand in for one.
        entry["uniqueid"] = splitter->name();
        return entry;
    }
    if (processor.isMixer()) {
        const auto* mixer = dynamic_cast<const Mixer*>(&processor);
        if (mixer == nullptr)
            return {};
        Json::Value entry = mixer->serialize();
        entry["uniqueid"] = mixer->name();
        return entry;
    }
    if (const auto* effect = dynamic_cast<const CFxMidiDeco*>(&processor))
        return m_writer ? m_writer(effect) : Json::Value();
    return {};
}

// The base is initialised first, so the global EQ is made while the argument still holds the
// helper; only afterwards is the helper moved into its member.
LiveSigPathImpl::LiveSigPathImpl(std::unique_ptr<SigPathPresetHelper> helper, std::unique_ptr<GrapherFxSerializer> fxSerializer)
    : LiveSoundFlowImpl(globalEQFrom(helper.get())),
      m_presetHelper(std::move(helper)),
      m_fxSerializer(std::move(fxSerializer)),
      m_ampQuerier(*this)
{
    // replaceChain refuses every preset while the helper has no sound flow, so this link has to be
    // made before the first load.
    if (m_presetHelper)
        m_presetHelper->setLiveSoundFlow(this);
}

LiveSigPathImpl::~LiveSigPathImpl() = default;

bool LiveSigPathImpl::loadPresetFromJson(const Json::Value& preset, float& bpm)
{
    // Held until the function returns, so scene operations that take the lock for reading wait
    // through the build, the swap and the destruction of the old chain.
    ScopedWriteLock guard(m_lock);
    try {
        if (replaceChain(preset, bpm))
            return true;
    } catch (const Json::Exception& e) {
        // Json::Exception derives from std::exception, so its handler has to stand before the
        // general one to be reached.
        engine::log(LogLevel::Warn, category::kSigpath, "sigpath create from preset failed, exception: {}, preset: {}", e.what(),
                    describePreset(preset));
    } catch (const std::exception& e) {
        engine::log(LogLevel::Error, category::kSigpath, "sigpath create from preset failed, unknown exception: {}", e.what());
    } catch (...) {
        engine::log(LogLevel::Error, category::kSigpath, "sigpath create from preset failed, unknown exception: {}",
                    "(not a standard exception)");
    }
    // The preset's body can be large and personal: ERROR names it only.
    engine::log(LogLevel::Error, category::kSigpath, "failed to load preset: {}", describePreset(preset));
    engine::log(LogLevel::Debug, category::kSigpath, "failed to load preset:\n{}", preset);
    return false;
}

// Works in two halves: up to the check of the built container each refusal leaves the path as it
// was, and from the exchange on there is no refusal left, only state to bring in line with the new
// chain.
bool LiveSigPathImpl::replaceChain(const Json::Value& preset, float& bpm)
{
    if (m_presetHelper == nullptr || m_presetHelper->liveSoundFlow() == nullptr) {
        engine::log(LogLevel::Error, category::kSigpath, "liveSigPath not set");
        return false;
    }
    // Looking up a key in a JSON string, number or array throws, so the type is settled first.
    if (!preset.isObject()) {
        engine::log(LogLevel::Error, category::kSigpath, "preset {} is not an object", describePreset(preset));
        return false;
    }
    // Tempo and scenes are checked before anything changes: a preset the
    // load would stumble over after the swap is refused whole.
    const Json::Value& tempo = preset["bpm"];
    if (!isTempo(tempo)) {
        engine::log(LogLevel::Error, category::kSigpath, "preset {}: \"bpm\" is not a tempo", describePreset(preset));
        return false;
    }
    const Json::Value& scenes = preset["scenes"];
    // A missing "scenes" reads as null and is accepted. The lookups below run only on null or an
    // object, since a key lookup on anything else would throw.
    const bool scenesValid = scenes.isNull() || scenes.isObject();
    const Json::Value& slots = scenesValid ? scenes["slot"] : Json::Value::nullSingleton();
    const Json::Value& latest = scenesValid ? scenes["latestEditedSceneSlot"] : Json::Value::nullSingleton();
    if (!scenesValid || !(slots.isNull() || slots.isArray()) || !(latest.isNull() || latest.isConvertibleTo(Json::intValue))) {
        engine::log(LogLevel::Error, category::kSigpath, "preset {}: \"scenes\" is not scene data", describePreset(preset));
        return false;
    }
    // A preset without "bpm" gets 120; one with 95.5 gets 95.5.
    const float newBpm = preset.isMember("bpm") ? tempo.asFloat() : 120.0f;
    std::array<Json::Value, kSceneSlotCount> newSlots;
    // Indexing past the end of a const array gives null, so a "slot" array of two entries leaves
    // slots 2 and 3 null.
    for (int i = 0; i < kSceneSlotCount; ++i)
        newSlots[static_cast<size_t>(i)] = slots[i];
    // The convertibility check above keeps asInt from throwing. A real is cut toward zero, so 2.7
    // gives 2.
    const int newLatest = latest.isNull() ? -1 : latest.asInt();

    const SigpathPresetBuilder* builder = m_presetHelper->sigpathBuilder();
    SigpathPresetBuilder::BuildResult built = builder != nullptr ? builder->create(preset) : SigpathPresetBuilder::BuildResult{};
    if (!built.container) {
        engine::log(LogLevel::Error, category::kSigpath, "sigpathBuilder create sipath failed");
        return false;
    }

    // The new members take the root's settings (rates, buffers) here, while
    // the old chain still plays; the swap itself only moves pointers under
    // the root's mutex, so no pass hears a part of either chain.
    audioprocessor::SerialAudioProcessorGroup* root = rootChain();
    // These are borrowed pointers: the container still owns the members, and frees them if
    // something throws before the exchange.
    std::vector<AudioProcessor*> members = built.container->items();
    for (AudioProcessor* member : members)
        if (member != nullptr)
            audioprocessor::applySystemParam(root->systemParam(), *member);
    // The selection may point at a member that is deleted below, so it is dropped before the
    // exchange.
    setSelectedProcessor(nullptr);
    // The grapher lets go of the root while its members change and gets it back afterwards, so
    // that it describes the new chain.
    grapher()->SetProcessorGroup(nullptr);
    // After the exchange the vector holds the root's former members, which the loop at the end
    // deletes.
    root->ExchangeItems(members);
    // The root now has these members. Without giving up ownership, the reset below would destroy
    // the chain just installed.
    built.container->setOwnsElements(false);
    built.container.reset();
    Activate();
    grapher()->SetProcessorGroup(root);
    setSelectedProcessor(built.selected);

    // The caller's tempo and the scene data are written only now, so that a refused preset leaves
    // them alone.
    bpm = newBpm;
    for (int i = 0; i < kSceneSlotCount; ++i)
        m_sceneSlots[i] = std::move(newSlots[static_cast<size_t>(i)]);
    m_latestEditedSceneSlot = newLatest;
    // A base snapshot in use is the chain that plays: a scene loaded after
    // this load (an undo or redo step is one) is laid over the new chain by
    // position, never over the old one's positions.
    const auto base = m_sceneSlots.find(kBaseSnapshot);
    // The lookup uses find so that an absent base is not created. The snapshot reads the chain, so
    // it has to follow the exchange.
    if (base != m_sceneSlots.end() && !base->second.isNull())
        base->second = baseSnapshot();

    // The old chain goes here, on the loading thread and outside every
    // audio lock.
    for (auto it = members.rbegin(); it != members.rend(); ++it)
        delete *it;
    return true;
}

void LiveSigPathImpl::newFx(const FxIndex& at, const std::string& descriptor, const std::string& ampId, bool replace,
                            const std::string& uniqueId)
{
    if (m_presetHelper == nullptr)
        return;
    std::unique_ptr<CFxMidiDeco> effect = m_presetHelper->createFXByDescriptor(descriptor, ampId);
    if (!effect)
        return;
    effect->setUniqueId(uniqueId);
    if (replace) {
        // Read before the insertion, because afterwards the address names the new effect.
        const CFx* old = getFxFromSigPath(at);
        if (old != nullptr && old->IsActive())
            effect->Activate();
        else
            effect->Deactivate();
        // Inserting first means a failure leaves the old effect in place, and the new one is freed
        // by its unique_ptr.
        if (!grapher()->Insert(effect.get(), at))
            return;
        effect.release(); // the chain owns it now
        // The insertion moved the old effect one place on: replacing at index 2 puts the new
        // effect at 2 and removes the old one from 3.
        grapher()->Remove({at.group, at.channel, at.index + 1}, false, false);
        return;
    }
    effect->setBpm(static_cast<float>(audioprocessor::clampedBpm(systemParam().bpm)));
    effect->Activate();
    // Ownership is released only once the grapher has accepted the effect; otherwise it is
    // destroyed on return.
    if (grapher()->Insert(effect.get(), at))
        effect.release();
}

void LiveSigPathImpl::toggleAmpOrFxAmp2(Json::Value& result)
{
    // Whatever the caller passed in is discarded, and a chain without amplifiers gives an empty
    // array rather than null.
    result = Json::Value(Json::arrayValue);
    const int groups = grapher()->GetGroupSize();
    for (int g = 0; g < groups; ++g) {
        SigpathGroup* group = grapher()->GetGroup(g);
        for (int c = 0; c < group->ChannelCount(); ++c)
            for (int j = 0; j < group->SizeOfChannel(c); ++j) {
                auto* amp = dynamic_cast<CFxMidiDeco*>(group->GetProcessor(c, j));
                if (amp == nullptr || !amp->isAmp())
                    continue;
                // Each amplifier flips on its own state, so one that is on and one that is off
                // trade places, and both are reported with their new state.
                const bool state = !amp->IsActive();
                if (state)
                    amp->Activate();
                else
                    amp->Deactivate();
                Json::Value index(Json::objectValue);
                index["group"] = g;
                index["channel"] = c;
                index["index"] = j;
                Json::Value entry(Json::objectValue);
                entry["index"] = index;
                entry["active"] = state;
                result.append(entry);
            }
    }
}

} // namespace qv
