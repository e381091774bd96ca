#pragma once

// The live signal path the user edits: the live sound flow (root chain,
// grapher, selection, processing) with what a preset needs. It owns the
// preset helper and the grapher's effect serializer, replaces its whole
// chain from a preset document, creates and inserts or replaces single
// effects, toggles the amplifiers, keeps the four scene slots and reads and
// writes the effects' MIDI and automation map. The product's paths derive
// from it and fill in the product hooks.
//
// Locking: loadPresetFromJson holds the path's lock for writing; the scene
// operations that apply data to the chain (and the models while they write
// the chain for the page) hold it for reading. Everything else takes no lock
// of its own: callers run one change at a time and never during a load. The
// audio thread takes none of it: chain changes meet its passes through the
// group mutexes only.
#include "QvAudioSDK/live_integration/AudioProcessorManager/FxAccessor.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/GrapherFxSerializer.h"
#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroupGrapherSerializer.h"
#include "QvAudioSDK/live_integration/SoundFlow/LiveSoundFlow.h"
#include "QvAudioSDK/live_integration/SoundFlow/SigPathPresetHelper.h"
#include "QvAudioSDK/util/ReadWriteLock.h"

#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class CFxMidiDeco;
class ICFxMidi;

namespace qv {

// Writes the grapher entry of one effect; null for none.
using FxEntryWriter = std::function<Json::Value(const CFxMidiDeco*)>;

// The per-effect writers of the two grapher views; no data.
template <class SigPath>
class ProductSigPathGrapherSerializer {
public:
    // The effect serializer's live entry, or null without one.
    FxEntryWriter serializeFxsToJson() const;
    // The effect serializer's scene entry, or null without one.
    FxEntryWriter serializeSceneFxsToJson() const;
};

// The live view: the splitter's and mixer's objects with "selected", an
// effect through the writer, nothing for anything else.
class ConcreteSigpathGroupGrapherSerializeDelegate : public SigpathGroupGrapherSerializeDelegate {
public:
    ConcreteSigpathGroupGrapherSerializeDelegate(const LiveSoundFlow& flow, FxEntryWriter writer)
        : m_flow(flow), m_writer(std::move(writer))
    {
    }
    Json::Value Serialize(const audioprocessor::AudioProcessor& processor) const override;

private:
    const LiveSoundFlow& m_flow;
    FxEntryWriter m_writer;
};

// The scene view: the splitter's and mixer's objects with "uniqueid" set to
// their names, an effect through the writer.
class ConcreteSigpathGroupGrapherSceneSerializeDelegate : public SigpathGroupGrapherSerializeDelegate {
public:
    explicit ConcreteSigpathGroupGrapherSceneSerializeDelegate(FxEntryWriter writer) : m_writer(std::move(writer)) {}
    Json::Value Serialize(const audioprocessor::AudioProcessor& processor) const override;

private:
    FxEntryWriter m_writer;
};

class LiveSigPathImpl : public LiveSoundFlowImpl,
                        public FxAccessor<LiveSigPathImpl>,
                        public ProductSigPathGrapherSerializer<LiveSigPathImpl> {
public:
    // Scene slot keys: the base snapshot and the four slots.
    static constexpr int kBaseSnapshot = -1;
    static constexpr int kSceneSlotCount = 4;

    // Takes both (the arguments become empty); the global EQ comes from the
    // helper. fxSerializer may be empty: effects then get no grapher entry.
    // initProcessorAndTopology() must run before the first block.
    LiveSigPathImpl(std::unique_ptr<SigPathPresetHelper> helper, std::unique_ptr<GrapherFxSerializer> fxSerializer);
    ~LiveSigPathImpl() override;

    bool Process(audioprocessor::ProcessParam* p) override { return LiveSoundFlowImpl::Process(p); }
    std::string name() const override { return "LiveSigPathImpl"; }

    // Replaces the chain with the one the preset's "sigPath" describes. The
    // preset's "bpm" (a number, default 120) and "scenes" (an object with a
    // "slot" array and "latestEditedSceneSlot") are checked before anything
    // changes; the new chain is built completely and then put in place of
    // the old one in one step, so a pass plays either the whole old chain or
    // the whole new one. Any failure (logged with the preset's name, its
    // body at DEBUG) keeps the old chain and returns false with bpm, the
    // scenes and the selection untouched. On success bpm receives the tempo,
    // slots 0 to 3 and latestEditedSceneSlot the preset's scenes, and a
    // base snapshot in use is rebuilt from the new chain (none stays none);
    // the old chain is destroyed on the calling thread after the swap.
    bool loadPresetFromJson(const Json::Value& preset, float& bpm);

    // Creates the effect by descriptor (and amp id) with the unique id and
    // puts it at the address: in place of the effect there (replace, taking
    // over its on/off state) or inserted before it (switched on, with the
    // path's tempo, at least 40). Nothing changes when it cannot be made.
    void newFx(const FxIndex& at, const std::string& descriptor, const std::string& ampId, bool replace,
               const std::string& uniqueId);

    // Switches every amplifier (decorator with the amp mark) to the
    // opposite state; result becomes [{"index": {"group", "channel",
    // "index"}, "active"}] of what changed.
    void toggleAmpOrFxAmp2(Json::Value& result);

    // Product hooks; the defaults do nothing.
    virtual void replaceProductAmp(const FxIndex& ampIndex, const Json::Value& amp, bool replaceCab, const FxIndex& cabIndex) {}
    virtual std::pair<CFxMidiDeco*, CFxMidiDeco*> getAmpCabPairOnSinglePath() const { return {nullptr, nullptr}; }
    virtual void copyParamsToClonedAmpAndCab(const CFxMidiDeco* fromAmp, CFxMidiDeco* toAmp, const CFxMidiDeco* fromCab,
                                             CFxMidiDeco* toCab) const
    {
    }
    // Nothing when no default can be had.
    virtual std::optional<float> extractFxParameterDefaultValue(const CFx* fx, int paramIndex) { return std::nullopt; }

    // Scenes. Slot data: {"KelmosPreset": {"Fxs": groups}, "slotName",
    // "edited"}, matched to the chain by each entry's "uniqueid".
    // Rebuilds the base snapshot from the chain and tidies slots 0 to 3
    // (drops placeholders and entries of effects no longer in the chain,
    // fills bare entries from the base, drops emptied paths and groups).
    void clearSceneRedundantData();
    // The chain as it stands, in scene form.
    Json::Value baseSnapshot() const;
    // The base snapshot and slots clearSceneRedundantData would leave, with
    // the path unchanged: what a document of the chain writes.
    std::map<int, Json::Value> tidiedSceneSlots() const;
    // A copy of base named "Untitled", not edited.
    static Json::Value buildClearSceneSlotDataByReferenceBasePreset(const Json::Value& base);
    // Merges from into into, entry by entry at equal positions; a
    // "Parameters" list replaces the base's only at the same length.
    static void combineSceneSlotDataIntoBasePreset(Json::Value& into, const Json::Value& from);
    // Unique id -> position inside the slot of every entry that carries data.
    static std::map<std::string, FxIndex> extractSlotFxDiffWithUuidMap(const Json::Value& slot);
    // Rebuilds the slot in the shape of base: its own entries where they
    // still fit, the base's where it is edited, placeholders elsewhere.
    void mergeSceneSlotDiffDataByReferenceBasePreset(const Json::Value& base, int slot,
                                                     const std::map<std::string, FxIndex>& positions);
    // Applies scene data laid out like the chain: on/off and parameters.
    void deserializeSceneSlotDataToSigPath(const Json::Value& data);
    // Records a parameter value of the effect at the address in the slot
    // and marks the slot edited.
    void setFxParameterForSceneInternal(int slot, const FxIndex& at, int paramIndex, float value);
    // The slot's entry for the address, created on the way when missing.
    Json::Value& getSceneSlotFx(int slot, const FxIndex& at, const std::string& purpose);
    // The slot cleared against the base snapshot, which is applied.
    void clearScene(int slot);

    // The effect MIDI map: [{"uuid", "dspId", "midi_param": [{"index",
    // "midi_cc", "automation"}], "power_midi"}], null when nothing is mapped.
    Json::Value serializeMidiData();
    // Adds the map's mappings to the members it names (by "dspId" and
    // "uuid"); parts of the wrong JSON type are skipped, never thrown over.
    void deserializeMidiData(const Json::Value& map);
    void deserializeMidiDataForFx(ICFxMidi* midi, const std::string& uuid, const std::string& dspId,
                                  const Json::Value& map) const;
    // Removes every effect's mappings (the splitter's and mixer's stay).
    void clearAllMidiData();

    std::map<int, Json::Value>& sceneSlots() { return m_sceneSlots; }
    const std::map<int, Json::Value>& sceneSlots() const { return m_sceneSlots; }
    int latestEditedSceneSlot() const { return m_latestEditedSceneSlot; }
    void setLatestEditedSceneSlot(int slot) { m_latestEditedSceneSlot = slot; }
    bool sceneSlotsExpanded() const { return m_sceneSlotsExpanded; }
    void setSceneSlotsExpanded(bool expanded) { m_sceneSlotsExpanded = expanded; }
    ReadWriteLock& lock() const { return m_lock; }
    SigPathPresetHelper* presetHelper() const { return m_presetHelper.get(); }
    GrapherFxSerializer* fxSerializer() const { return m_fxSerializer.get(); }
    LiveSigPathAmpQuerier& ampQuerier() { return m_ampQuerier; }

private:
    // Builds and swaps in; throws what the JSON library or the builder
    // throw. False (logged) for a refused preset.
    bool replaceChain(const Json::Value& preset, float& bpm);

    std::map<int, Json::Value> m_sceneSlots;
    int m_latestEditedSceneSlot = -1;
    bool m_sceneSlotsExpanded = false;
    mutable ReadWriteLock m_lock;
    std::unique_ptr<SigPathPresetHelper> m_presetHelper;
    std::unique_ptr<GrapherFxSerializer> m_fxSerializer;
    LiveSigPathAmpQuerier m_ampQuerier;
};

} // namespace qv
