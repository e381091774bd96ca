/*
 * Moves presets between JSON and the live signal path: plug-in state, preset files, undo
 * snapshots, scenes and downloaded presets. A load hands the document to the chain first and, once
 * the chain accepts it, sets the id, versions and tempo as model properties; saving reads the
 * chain and those properties back into one document. The edit mutex guards this state and is
 * locked again by nested calls, so it must stay recursive. Where the chain's own read lock is
 * needed as well, it is taken after the edit mutex. The chain and the preset menu manager are
 * pointers that may be null, and the methods check for that.
 */
#include "core/QvModel/LiveSigPathModel.h"

#include "core/QvModel/PresetText.h"

#include "core/FileWrite.h"
#include "core/JsonFile.h"
#include "base/Log.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "QvAudioSDK/live_integration/AudioProcessorManager/LiveSigPathImpl.h"
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"
#include "QvAudioSDK/live_integration/SigpathSerializer/SigpathSerializer.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

const qv::log::Logger presetLogger{"preset"};
const qv::log::Logger sigpathLogger{"sigpath"};

// The JSON library's text of a value; containers have none.
std::string textOf(const Json::Value& value)
{
    // Containers are sorted out first because asString throws on arrays and objects; null gives an
    // empty text.
    if (value.isArray() || value.isObject())
        return {};
    return value.asString();
}

std::string upperCase(std::string text)
{
    // The characters go through unsigned char because std::toupper is undefined for negative
    // values, which bytes of non-ASCII text can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string textProperty(const QvModel& model, const std::string& key)
{
    // The qualified call picks QvModel's own get without virtual dispatch. A missing property and
    // one that holds another type both give an empty text.
    const QvValue value = model.QvModel::get(key);
    return value && value->index() == kQvText ? std::get<kQvText>(*value) : std::string();
}

// Deletes the file when the scope ends.
struct TemporaryFile {
    fs::path path;
    ~TemporaryFile()
    {
        // The error_code form keeps the destructor from throwing when the file is already gone or
        // can't be deleted.
        std::error_code ec;
        fs::remove(path, ec);
    }
};

// True for null, [] and {}. Other values, such as 0 or an empty text, count as data.
bool blank(const Json::Value& value)
{
    return value.isNull() || ((value.isArray() || value.isObject()) && value.empty());
}

// A scene slot without data: null, or the bare shape the live signal path's
// tidying leaves of a null slot.
bool emptySceneSlot(const Json::Value& slot)
{
    // Built once, on the first call, as {"KelmosPreset": {"Fxs": null}}. A slot with one more
    // member, such as a name, differs from it and counts as filled.
    static const Json::Value bare = [] {
        Json::Value shape;
        shape["KelmosPreset"]["Fxs"] = Json::Value();
        return shape;
    }();
    return slot.isNull() || slot == bare;
}

} // namespace

// ------------------------------------------------------------- properties

QvModel::PropertyMap LiveSigPathModel::defaults()
{
    const qv::PresetVersionInfo versions = qv::getPresetVersionInfo();
    return {{"PresetFile", __QvValue__("appDefault.Preset")},
            {"bpm", __QvValue__(120.0f)},
            {"id", __QvValue__("")},
            {"app_version", __QvValue__(versions.appVersion)},
            {"dsp_version", __QvValue__(versions.dspVersion)}};
}

float LiveSigPathModel::getBpm() const
{
    std::lock_guard edit(m_editMutex);
    return qvValueAs<float>(_get("bpm"));
}

void LiveSigPathModel::setBpm(float bpm)
{
    std::lock_guard edit(m_editMutex);
    set("bpm", __QvValue__(bpm));
}

void LiveSigPathModel::presetBpmLoaded()
{
    // The callback is optional. Loaders call this after setBpm, so a listener that asks for the
    // tempo gets the new one.
    if (m_onPresetBpmLoaded)
        m_onPresetBpmLoaded();
}

// ------------------------------------------------------------ plug-in state

void LiveSigPathModel::deserializeJson(const Json::Value& json)
{
    // Restores the plug-in state. The preset text goes through a temporary file so that it takes
    // the same path as a stored preset, loadPresetToCore. If the state names a preset the menu
    // still has, that one is selected again; otherwise the sound is restored with no selection.
    // Without preset data the bundle's default preset is loaded instead.
    std::lock_guard edit(m_editMutex);
    qv::log::ScopeLogger scope(presetLogger, "LiveSigPath deserialization");
    if (!json.isMember("presetData") || json["presetData"].isNull()) {
        presetLogger.error("deserialization but no preset data");
        if (!loadBundleDefaultPreset())
            presetLogger.error("Failed to load bundle default preset during deserializeJson.");
        return;
    }

    // The random name keeps several instances that restore at the same time from writing to one
    // file. The object lives to the end of the method, so the file is there for each load below.
    TemporaryFile cached{fs::temp_directory_path() / qv::getUUID()};
    {
        // The inner scope closes the stream, and so flushes it, before loadPresetToCore opens the
        // file.
        const std::string text = textOf(json["presetData"]);
        std::ofstream out(cached.path, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }

    // Run after a load. The state's MIDI data goes in last, after any MIDI file that
    // loadPresetToCore read for the preset, so that the host's saved mapping has the final word.
    const auto complete = [&] {
        trigger("didDeserializeJson", {});
        if (json.isMember("midi") && !json["midi"].isNull() && m_liveSigPath != nullptr)
            m_liveSigPath->deserializeMidiData(json["midi"]);
    };
    // An empty uuid stands for no selected preset.
    const auto setCurrent = [this](const std::string& uuid) {
        if (m_presetMenuManager != nullptr)
            m_presetMenuManager->setCurrentPreset(uuid);
    };

    const bool highlighted = json.isMember("currentPresetUuid") && !json["currentPresetUuid"].isNull();
    if (highlighted) {
        const std::string uuid = upperCase(textOf(json["currentPresetUuid"]));
        const std::optional<qv::PresetRef> preset =
            m_presetMenuManager != nullptr ? m_presetMenuManager->getPreset(uuid) : std::nullopt;
        if (preset) {
            // The sound comes from the cached text, which may hold edits the user never saved; the
            // menu's preset supplies just the MIDI file and the selection.
            const fs::path midi = m_presetMenuManager->getPresetFile(preset->uuid, qv::PresetFileType::midi, false);
            if (loadPresetToCore(cached.path, midi, false)) {
                setCurrent(preset->uuid);
                complete();
            } else {
                presetLogger.error("failed to load highlighted cached preset");
                // The default preset isn't the one the state named, so the selection is cleared
                // along with the fallback.
                loadBundleDefaultPreset();
                setCurrent("");
            }
            return;
        }
        presetLogger.info("cached preset {} does not have corresponding preset in preset menu", uuid);
    } else {
        presetLogger.info("cached preset is saved without highlighted preset");
    }
    // Reached when the state names no preset or one that the menu no longer has. No MIDI file
    // belongs to it, hence the empty path.
    if (!loadPresetToCore(cached.path, fs::path(), false)) {
        presetLogger.error("failed to load unhighlighted cached preset");
        // With no default preset either, the chain stays as it was; it keeps
        // the id the state carries, so that saving again with no edit gives
        // the host the bytes it restored.
        Json::Value doc;
        if (!loadBundleDefaultPreset() && json::parseJsonText(textOf(json["presetData"]), doc) && doc.isObject() &&
            doc["id"].isString())
            setPresetIdToMetadata(doc["id"].asString());
    }
    setCurrent("");
    complete();
}

Json::Value LiveSigPathModel::serializeToJson() const
{
    std::lock_guard edit(m_editMutex);
    Json::Value json(Json::objectValue);
    json["presetData"] = serializeCachedPreset();
    // The uuid, name and MIDI data are written just when a preset is selected. deserializeJson
    // takes a missing currentPresetUuid as a sound without a selected preset.
    const std::optional<qv::PresetRef> current =
        m_presetMenuManager != nullptr ? m_presetMenuManager->getCurrentPreset() : std::nullopt;
    if (current) {
        json["currentPresetUuid"] = current->uuid;
        json["currentPresetName"] = current->name;
        json["midi"] = m_liveSigPath != nullptr ? m_liveSigPath->serializeMidiData() : Json::Value();
    }
    return json;
}

// ------------------------------------------------------------ page JSON

Json::Value LiveSigPathModel::serializeLiveSigPathToJson() const
{
    std::lock_guard edit(m_editMutex);
    if (m_liveSigPath == nullptr)
        return {};
    // The read lock is held until the return, so the chain can't be rearranged between the
    // serializing of its effects and the walk over its groups.
    qv::ScopedReadLock read(m_liveSigPath->lock());
    const qv::ConcreteSigpathGroupGrapherSerializeDelegate delegate(*m_liveSigPath, m_liveSigPath->serializeFxsToJson());
    Json::Value json;
    json["KelmosPreset"]["Fxs"] = qv::SigpathGroupGrapherSerializer(delegate).Serialize(*m_liveSigPath->grapher());
    return json;
}

Json::Value LiveSigPathModel::serializeApToJson(const qv::FxIndex& index) const
{
    // Describes one effect of the chain for the page. The result is null when there is no chain or
    // no effect at the index, and an empty object when the effect is of a kind not handled below.
    std::lock_guard edit(m_editMutex);
    if (m_liveSigPath == nullptr)
        return {};
    qv::ScopedReadLock read(m_liveSigPath->lock());
    CFx* fx = m_liveSigPath->getFxFromSigPath(index);
    if (fx == nullptr) {
        sigpathLogger.debug("Can't get target FX from SigPath, group:{}, channel:{}, index:{}", index.group, index.channel,
                            index.index);
        return {};
    }
    const auto* selected = m_liveSigPath->selectedProcessor();
    Json::Value json;
    // The effect's dynamic type decides the serializer. Splitter and mixer write themselves and
    // get the selected flag added here; other effects go through the chain's effect serializer.
    if (const auto* splitter = dynamic_cast<const qv::Splitter*>(fx)) {
        json["Fx"] = splitter->Serialize();
        json["Fx"]["selected"] = selected == static_cast<const qv::audioprocessor::AudioProcessor*>(splitter);
    } else if (const auto* mixer = dynamic_cast<const qv::Mixer*>(fx)) {
        json["Fx"] = mixer->serialize();
        json["Fx"]["selected"] = selected == static_cast<const qv::audioprocessor::AudioProcessor*>(mixer);
    } else if (const auto* effect = dynamic_cast<const CFxMidiDeco*>(fx)) {
        qv::GrapherFxSerializer* serializer = m_liveSigPath->fxSerializer();
        json["Fx"] = serializer != nullptr ? serializer->serialize(effect, m_liveSigPath) : Json::Value();
    } else {
        presetLogger.error("unknown gear type to serialize.");
        return Json::Value(Json::objectValue);
    }
    return json;
}

void LiveSigPathModel::SetSplitterParams(int paramIndex, float value)
{
    std::lock_guard edit(m_editMutex);
    if (m_liveSigPath == nullptr)
        return;
    // The chain writes the automation slot of the parameter into this variable. If it stays at -1,
    // there is no slot to report and the event isn't sent.
    int slot = -1;
    m_liveSigPath->setSplitterParams(paramIndex, value, slot);
    if (slot >= 0)
        trigger("onUpdateAutoParam", {{"autoParamId", __QvValue__(static_cast<std::int32_t>(slot))}});
}

// ---------------------------------------------------------------- presets

bool LiveSigPathModel::loadPresetToCore(const fs::path& presetFile, const fs::path& midiFile, bool notify)
{
    // The common path for presets that come from a file. The chain gets the document first and may
    // refuse it; in that case the metadata, tempo and MIDI data aren't touched and the caller
    // chooses the fallback.
    std::lock_guard edit(m_editMutex);
    if (m_liveSigPath == nullptr)
        return false;
    Json::Value doc;
    // A file that can't be read or parsed leaves a null document, not a half-filled one, and the
    // chain decides whether to accept it.
    if (!json::readJsonFile(presetFile, doc))
        doc = Json::Value();
    // 120 is the tempo that remains if the chain doesn't write another one for the document.
    float tempo = 120.0f;
    if (!m_liveSigPath->loadPresetFromJson(doc, tempo))
        return false;
    setMetadataWithPresetJson(doc);
    setBpm(tempo);
    presetBpmLoaded();
    std::error_code ec;
    // An empty path means that the caller has no MIDI file, and a path without a file is passed
    // over too. In both cases the MIDI data stays as it is and the load still succeeds.
    if (!midiFile.empty() && fs::exists(midiFile, ec)) {
        Json::Value midi;
        json::readJsonFile(midiFile, midi);
        m_liveSigPath->deserializeMidiData(midi);
    }
    // Only loadPreset asks for this event. State restore, the end of a preview and the default
    // preset pass false.
    if (notify)
        trigger("loadPresetDone", {});
    return true;
}

bool LiveSigPathModel::loadBundleDefaultPreset()
{
    std::lock_guard edit(m_editMutex);
    if (m_liveSigPath == nullptr)
        return false;
    // The default preset is looked up in a factory library loaded for this call, not in the user's
    // presets. The library must outlive the getPresetFile call below, so it is held in a local.
    // The menu's selection isn't changed here; callers clear it where needed.
    const std::unique_ptr<qv::PresetLibrary> factory =
        m_presetMenuManager != nullptr ? m_presetMenuManager->loadFactoryLibrary() : nullptr;
    const std::optional<qv::PresetRef> preset = factory ? factory->getPreset(kBundleDefaultPresetUuid) : std::nullopt;
    if (!preset) {
        presetLogger.error("bundle corrupted: default preset not found");
        presetLogger.error("failed to get bundle default preset file");
        return false;
    }
    if (!loadPresetToCore(factory->getPresetFile(preset->uuid, qv::PresetFileType::data, true), fs::path(), false)) {
        presetLogger.error("failed to load bundle default preset");
        return false;
    }
    return true;
}

int LiveSigPathModel::loadPreset(const qv::PresetRef& preset)
{
    // Returns 0 on success and -1 on failure. The file check comes before the load, as
    // loadPresetToCore would pass a null document to the chain for a missing file.
    std::lock_guard edit(m_editMutex);
    if (m_presetMenuManager == nullptr)
        return -1;
    const fs::path data = m_presetMenuManager->getPresetFile(preset.uuid, qv::PresetFileType::data, false);
    const fs::path midi = m_presetMenuManager->getPresetFile(preset.uuid, qv::PresetFileType::midi, false);
    std::error_code ec;
    if (data.empty() || !fs::exists(data, ec))
        return -1;
    if (!loadPresetToCore(data, midi, true)) {
        presetLogger.error("failed to load preset - {}", upperCase(preset.uuid));
        return -1;
    }
    // The selection moves after the load has succeeded, so a failed load leaves the earlier preset
    // selected.
    if (const std::optional<qv::PresetRef> found = m_presetMenuManager->getPreset(preset.uuid))
        m_presetMenuManager->setCurrentPreset(found->uuid);
    return 0;
}

bool LiveSigPathModel::loadPresetFromString(const std::string& text)
{
    std::lock_guard edit(m_editMutex);
    Json::Value doc;
    // Text that doesn't parse is turned down before the chain sees it. Otherwise the order is that
    // of loadPresetToCore, without MIDI data and without the loadPresetDone event.
    if (!json::parseJsonText(text, doc) || m_liveSigPath == nullptr)
        return false;
    float tempo = 120.0f;
    if (!m_liveSigPath->loadPresetFromJson(doc, tempo))
        return false;
    setMetadataWithPresetJson(doc);
    setBpm(tempo);
    presetBpmLoaded();
    return true;
}

void LiveSigPathModel::setMetadataWithPresetJson(const Json::Value& doc)
{
    std::lock_guard edit(m_editMutex);
    // An id in the document is kept letter for letter, while a generated one goes through
    // setPresetIdToMetadata and becomes upper case. Versions that the document lacks leave the
    // present properties unchanged.
    if (doc.isMember("id"))
        set("id", __QvValue__(textOf(doc["id"])));
    else
        setPresetIdToMetadata(qv::getUUID());
    if (doc.isMember("app_version"))
        set("app_version", __QvValue__(textOf(doc["app_version"])));
    if (doc.isMember("dsp_version"))
        set("dsp_version", __QvValue__(textOf(doc["dsp_version"])));
}

void LiveSigPathModel::setPresetIdToMetadata(const std::string& uuid)
{
    std::lock_guard edit(m_editMutex);
    set("id", __QvValue__(upperCase(uuid)));
}

void LiveSigPathModel::serializePresetJsonWithMetadata(const std::string& name, Json::Value& doc) const
{
    // Fills doc with the whole preset: effects, name, tempo, scenes, id and versions. Members of
    // doc that aren't written here survive, so a caller may pass a document that already has other
    // content.
    std::lock_guard edit(m_editMutex);
    // getBpm locks the edit mutex a second time on this thread, which a plain mutex wouldn't
    // allow.
    const float bpm = getBpm();

    // The root chain's effects in order; after the mixer, the effects of
    // its inner chain (what follows the dual-path section).
    std::vector<const CFx*> effects;
    // Held through a pointer because it is taken only when there is a chain, yet must last to the
    // end of the method: effects keeps bare pointers into the chain, and they are used further
    // down.
    std::unique_ptr<qv::ScopedReadLock> read;
    if (m_liveSigPath != nullptr) {
        read = std::make_unique<qv::ScopedReadLock>(m_liveSigPath->lock());
        for (qv::audioprocessor::AudioProcessor* member : m_liveSigPath->rootChain()->items()) {
            const auto* fx = dynamic_cast<const CFx*>(member);
            if (fx == nullptr)
                continue;
            // The mixer itself is added before its inner chain. A root chain of A, splitter,
            // mixer, with T inside the mixer's first member, gives the order A, splitter, mixer,
            // T.
            effects.push_back(fx);
            const auto* mixer = dynamic_cast<const qv::Mixer*>(member);
            if (mixer == nullptr || mixer->size() == 0)
                continue;
            if (const auto* inner = dynamic_cast<const qv::audioprocessor::AudioProcessorGroup*>(mixer->at(0)))
                for (qv::audioprocessor::AudioProcessor* tail : inner->items())
                    if (const auto* tailFx = dynamic_cast<const CFx*>(tail))
                        effects.push_back(tailFx);
        }
    }

    Json::Value& chain = doc["sigPath"];
    if (!chain.isArray())
        chain = Json::Value(Json::arrayValue);
    // Cuts entries left over from a longer chain or adds null ones, so that sigPath has one entry
    // for each effect; the loop below then overwrites them all.
    chain.resize(static_cast<Json::ArrayIndex>(effects.size()));
    const qv::SigpathSerializer* serializer =
        m_liveSigPath != nullptr && m_liveSigPath->presetHelper() != nullptr ? m_liveSigPath->presetHelper()->sigpathSerializer()
                                                                             : nullptr;
    for (size_t k = 0; k < effects.size(); ++k)
        chain[static_cast<Json::ArrayIndex>(k)] =
            serializer != nullptr ? serializer->serialize(*effects[k], static_cast<int>(k)) : Json::Value();

    doc["name"] = name;
    doc["description"] = "";
    doc["category"] = "";
    doc["bpm"] = static_cast<double>(bpm);

    // Without a chain, the document still gets a scenes object, with -1 for no edited slot and an
    // empty slot list.
    Json::Value scenes(Json::objectValue);
    scenes["latestEditedSceneSlot"] = -1;
    scenes["slot"] = Json::Value(Json::arrayValue);
    if (m_liveSigPath != nullptr) {
        scenes["latestEditedSceneSlot"] = m_liveSigPath->latestEditedSceneSlot();
        // Slots keep their positions: an empty slot before the last filled
        // one is written as null, as the reader fills slots by position.
        // Tidied on a copy: writing a document (the host's state thread, the
        // page) must not change what the next scene edit finds.
        const std::map<int, Json::Value> slots = m_liveSigPath->tidiedSceneSlots();
        // With data in slots 0 and 2 only, last becomes 2 and the list is [slot 0, null, slot 2];
        // the empty slots after it are dropped. With no data, last stays -1 and the second loop
        // doesn't run.
        int last = -1;
        for (int s = 0; s < qv::LiveSigPathImpl::kSceneSlotCount; ++s) {
            const auto found = slots.find(s);
            if (found != slots.end() && !emptySceneSlot(found->second))
                last = s;
        }
        for (int s = 0; s <= last; ++s) {
            const auto found = slots.find(s);
            scenes["slot"].append(found != slots.end() && !emptySceneSlot(found->second) ? found->second : Json::Value());
        }
    }
    doc["scenes"] = scenes;

    const std::string id = textProperty(*this, "id");
    // A generated id goes into the document alone. This method is const and leaves the model's own
    // id empty.
    doc["id"] = id.empty() ? qv::getUUID() : id;
    doc["app_version"] = textProperty(*this, "app_version");
    doc["dsp_version"] = textProperty(*this, "dsp_version");
}

void LiveSigPathModel::serializeCachedPreset(Json::Value& doc) const
{
    std::lock_guard edit(m_editMutex);
    std::optional<qv::PresetRef> current;
    if (m_presetMenuManager != nullptr)
        current = m_presetMenuManager->getCurrentPreset();
    // Having no selected preset is a normal state, as after a restore without one; the document
    // then has an empty name.
    if (!current)
        presetLogger.debug("current preset has not been set");
    serializePresetJsonWithMetadata(current ? current->name : std::string(), doc);
}

std::string LiveSigPathModel::serializeCachedPreset() const
{
    Json::Value doc;
    serializeCachedPreset(doc);
    return qv::compactJsonLine(doc);
}

bool LiveSigPathModel::saveCurrentPresetAsFile(const fs::path& file, const std::string& name) const
{
    // The edit mutex is taken inside the serializing call, so this method doesn't hold it itself
    // while it writes to disk. replaceFileContent returns a value on failure, hence the negation.
    Json::Value doc;
    serializePresetJsonWithMetadata(name, doc);
    return !qv::replaceFileContent(file, qv::styledJsonCrLf(doc)).has_value();
}

void LiveSigPathModel::stopPreview()
{
    std::lock_guard edit(m_editMutex);
    // An empty path means that no preview is running, so a second call does nothing.
    if (m_previewBackupPath.empty())
        return;
    // The backup is loaded before it is deleted, and the path is cleared last, which marks the
    // preview as ended.
    loadPresetToCore(m_previewBackupPath, fs::path(), false);
    std::error_code ec;
    fs::remove(m_previewBackupPath, ec);
    m_previewBackupPath.clear();
}

Json::Value LiveSigPathModel::takeSnapshot() const
{
    std::lock_guard edit(m_editMutex);
    // The history's step leaves the live scene data as its document has it.
    if (m_liveSigPath != nullptr)
        m_liveSigPath->clearSceneRedundantData();
    Json::Value doc;
    // Runs after the tidying above, so that the document and the live scene data agree. Unlike
    // plain serializing, which tidies a copy, this step does change the live data.
    serializeCachedPreset(doc);
    return doc;
}

void LiveSigPathModel::restoreSnapshot(const Json::Value& doc)
{
    std::lock_guard edit(m_editMutex);
    if (m_liveSigPath == nullptr)
        return;
    float bpm = 120.0f;
    // The id and version properties aren't taken from the document: undo and redo move within the
    // same preset, so its metadata stays. Listeners get the same event as after a state restore.
    m_liveSigPath->loadPresetFromJson(doc, bpm);
    setBpm(bpm);
    presetBpmLoaded();
    trigger("didDeserializeJson", {});
}

// ----------------------------------------------------------------- scenes

void LiveSigPathModel::ExpandSceneSlot()
{
    // Gives every scene slot a full set of data. A slot that isn't marked as edited becomes the
    // cleared form of the base preset, an edited slot without effects gets that form but keeps its
    // name, and an edited slot with effects is left as it is.
    std::lock_guard edit(m_editMutex);
    if (m_liveSigPath == nullptr)
        return;
    m_liveSigPath->clearSceneRedundantData();
    std::map<int, Json::Value>& slots = m_liveSigPath->sceneSlots();
    // Built once from the base snapshot and copied into the slots below. Indexing the map adds a
    // null entry if there is no base yet.
    const Json::Value cleared =
        qv::LiveSigPathImpl::buildClearSceneSlotDataByReferenceBasePreset(slots[qv::LiveSigPathImpl::kBaseSnapshot]);
    for (int s = 0; s < qv::LiveSigPathImpl::kSceneSlotCount; ++s) {
        Json::Value& slot = slots[s];
        // Reading through a const reference matters: on a non-const value, operator[] would add
        // each missing member as null.
        const Json::Value& readSlot = slot;
        const bool edited = slot.isObject() && readSlot["edited"].isBool() && readSlot["edited"].asBool();
        if (!edited) {
            slot = cleared;
            continue;
        }
        const Json::Value& kelmos = readSlot["KelmosPreset"];
        const Json::Value& fxs = kelmos.isObject() ? kelmos["Fxs"] : Json::Value::nullSingleton();
        if (blank(fxs)) {
            // readSlot refers to slot itself, so the new value is put together on the side and
            // assigned last. Writing to slot at once would lose the name and the flag.
            Json::Value rebuilt = cleared;
            rebuilt["slotName"] = readSlot["slotName"];
            rebuilt["edited"] = readSlot["edited"];
            slot = rebuilt;
        }
    }
    m_liveSigPath->setSceneSlotsExpanded(true);
}

Json::Value LiveSigPathModel::LoadScene(int slot)
{
    // Switches the chain to a scene and returns that scene's slot data. The base snapshot is
    // returned without a change to the chain. A number outside the range gives null and sets the
    // latest edited slot to -1.
    std::lock_guard edit(m_editMutex);
    if (m_liveSigPath == nullptr)
        return {};
    if (slot < qv::LiveSigPathImpl::kBaseSnapshot || slot >= qv::LiveSigPathImpl::kSceneSlotCount) {
        m_liveSigPath->setLatestEditedSceneSlot(-1);
        return {};
    }
    std::map<int, Json::Value>& slots = m_liveSigPath->sceneSlots();
    // A copy and not a reference, since the merge and the combining below work on scene data while
    // base has to stay as it was.
    const Json::Value base = slots[qv::LiveSigPathImpl::kBaseSnapshot];
    if (slot == qv::LiveSigPathImpl::kBaseSnapshot)
        return base;

    // The effect positions are read from the slot before the merge, which needs them to bring the
    // slot in line with the base preset.
    const std::map<std::string, qv::FxIndex> positions = qv::LiveSigPathImpl::extractSlotFxDiffWithUuidMap(slots[slot]);
    m_liveSigPath->mergeSceneSlotDiffDataByReferenceBasePreset(base, slot, positions);

    qv::ScopedReadLock read(m_liveSigPath->lock());
    // A scene holds differences from the base, so the two are combined in a copy before the chain
    // gets them. slots[slot] is looked up again here to use the data as the merge left it.
    Json::Value combined = base;
    if (combined.isObject())
        qv::LiveSigPathImpl::combineSceneSlotDataIntoBasePreset(combined["KelmosPreset"], slots[slot]["KelmosPreset"]);
    m_liveSigPath->deserializeSceneSlotDataToSigPath(combined);
    m_liveSigPath->setLatestEditedSceneSlot(slot);
    return slots[slot];
}

void LiveSigPathModel::ToggleFxForScene(int slot, const qv::FxIndex& index, bool on)
{
    // Switches an effect on or off in a scene's stored data and in the running chain together.
    // Without a base snapshot there is nothing for a scene to differ from, so the call does
    // nothing.
    std::lock_guard edit(m_editMutex);
    if (m_liveSigPath == nullptr)
        return;
    std::map<int, Json::Value>& slots = m_liveSigPath->sceneSlots();
    const Json::Value& base = slots[qv::LiveSigPathImpl::kBaseSnapshot];
    if (base.isNull())
        return;
    const Json::Value& kelmos = base["KelmosPreset"];
    const Json::Value& groups = kelmos.isObject() ? kelmos["Fxs"] : Json::Value::nullSingleton();
    std::string purpose;
    // The group number is checked against the array before it is used. If the group can't be
    // found, purpose stays empty and the toggle still goes ahead.
    if (groups.isArray() && index.group >= 0 && static_cast<Json::ArrayIndex>(index.group) < groups.size()
        && groups[index.group].isObject())
        purpose = textOf(groups[index.group]["purpose"]);

    Json::Value& entry = m_liveSigPath->getSceneSlotFx(slot, index, purpose);
    entry["active"] = on;
    // The stored entry is already changed at this point, so a missing live effect costs a warning
    // but not the scene edit.
    if (CFx* fx = m_liveSigPath->getFxFromSigPathNoDecay(index)) {
        if (on)
            fx->Activate(false);
        else
            fx->Deactivate();
    } else {
        sigpathLogger.warn("Effect pointer (fx) is null.");
    }
    // ExpandSceneSlot overwrites slots that lack this flag, so the toggle would be lost there
    // without it.
    slots[slot]["edited"] = true;
}

// ------------------------------------------------- download and upload

Json::Value getSaveDownloadPresetResult(qv::PresetSaveResult code, const std::string& uuid)
{
    // The success text is the starting value, and the failure cases replace it. The numeric code
    // is returned as well, so the page needn't compare texts.
    const char* message = "Preset save succeeded.";
    switch (code) {
    case qv::PresetSaveResult::fileNameExists:
        message = "Preset file name already exists.";
        break;
    case qv::PresetSaveResult::fileWriteFailed:
        message = "Preset file write failed.";
        break;
    case qv::PresetSaveResult::imageStreamFailed:
        message = "Failed to open image stream.";
        break;
    case qv::PresetSaveResult::curlInitFailed:
        message = "Failed to initialize curl.";
        break;
    case qv::PresetSaveResult::thumbnailDownloadFailed:
        message = "Failed to download thumbnail.";
        break;
    case qv::PresetSaveResult::bankIdMissing:
        message = "Bank ID is missing.";
        break;
    default:
        break;
    }
    Json::Value result;
    result["returnCode"] = static_cast<int>(code);
    result["errorMessage"] = message;
    result["preset_uuid"] = uuid;
    return result;
}

std::string getBankFromUUid(const Json::Value& preset, const qv::PresetLibrary& library)
{
    const Json::Value& id = preset["bank_id"];
    // bank_id may be a position or a uuid. With three banks, 2 gives the third bank and 3 gives an
    // empty text, which callers treat as no bank.
    if (id.isUInt()) {
        // A position must name one of the banks.
        const std::vector<std::string> banks = library.bankUuids();
        const Json::UInt position = id.asUInt();
        return position < banks.size() ? banks[position] : std::string();
    }
    // The uuid is put in upper case before the lookup, as in deserializeJson.
    const std::string uuid = upperCase(textOf(id));
    return library.hasBank(uuid) ? uuid : std::string();
}

std::string makeUniquePresetName(const std::string& name, const std::vector<std::string>& names)
{
    // Finds a free name by counting up. If "Lead" is taken the result is "Lead(2)"; if "Lead(2)"
    // is taken the counter goes on from there and gives "Lead(3)", not "Lead(2)(2)". A name that
    // is free comes back unchanged.
    const std::set<std::string> taken(names.begin(), names.end());
    if (taken.count(name) == 0)
        return name;

    constexpr long long kLastCounter = 2147483647;
    std::string base = name;
    long long n = 2;
    const auto notBlank = [](unsigned char c) { return !std::isspace(c); };
    // Blanks after the closing bracket are ignored, so "Lead(2) " also counts as a name with a
    // counter, and the blank is dropped with it.
    const auto lastVisible = std::find_if(name.rbegin(), name.rend(), notBlank);
    if (lastVisible != name.rend() && *lastVisible == ')') {
        const size_t open = name.rfind('(');
        const size_t close = name.rfind(')');
        // A bracket at the very start leaves no name before it, so "(3)" is taken as the name
        // itself and becomes "(3)(2)".
        if (open != std::string::npos && open > 0 && open < close) {
            const std::string digits = name.substr(open + 1, close - open - 1);
            const bool allDigits = std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
            // A counter beyond the int range is no counter: it stays part
            // of the name.
            if (allDigits && digits.size() <= 10) {
                // Ten digits at most fit a long long, so stoll can't overflow here. Empty brackets
                // count as 0, which makes "Lead()" continue with "Lead(1)".
                const long long value = digits.empty() ? 0 : std::stoll(digits);
                if (value < kLastCounter) {
                    base = name.substr(0, open);
                    n = value + 1;
                }
            }
        }
    }
    while (n < kLastCounter) {
        std::string candidate = base + "(" + std::to_string(n) + ")";
        if (taken.count(candidate) == 0)
            return candidate;
        ++n;
    }
    return base;
}

bool isStorableDownload(const std::string& data, const Json::Value& meta)
{
    Json::Value doc;
    // The size is checked before the parse, so that an oversized text is never parsed. meta must
    // be an object because the preset's name is written into it later.
    return meta.isObject() && data.size() <= kMaxDownloadPresetData && json::parseJsonText(data, doc) && doc.isObject();
}

bool cutLocalPaths(Json::Value& presetDoc)
{
    // Reduces the two impulse response paths to bare file names at any depth of the document, and
    // returns true if a value was changed. "D:\irs\room.wav" becomes "room.wav"; a value without a
    // separator stays and doesn't count as cut.
    bool cut = false;
    if (presetDoc.isArray()) {
        // The call stands before || cut on purpose: the other way round, the first hit would keep
        // the remaining items from being visited.
        for (Json::Value& item : presetDoc)
            cut = cutLocalPaths(item) || cut;
        return cut;
    }
    if (!presetDoc.isObject())
        return false;
    // getMemberNames returns a separate list, so values can be replaced while the loop runs.
    for (const std::string& key : presetDoc.getMemberNames()) {
        Json::Value& value = presetDoc[key];
        if ((key == "mic0IRPath" || key == "mic1IRPath") && value.isString()) {
            const std::string path = value.asString();
            // Paths from other systems may use either separator.
            const std::size_t slash = path.find_last_of("/\\");
            if (slash != std::string::npos) {
                value = path.substr(slash + 1);
                cut = true;
            }
            continue;
        }
        cut = cutLocalPaths(value) || cut;
    }
    return cut;
}

Json::Value LiveSigPathModel::saveDownloadPreset(const Json::Value& preset, bool makeUnique)
{
    const std::string name = textOf(preset["preset_name"]);
    const std::string data = textOf(preset["preset_data"]);
    const std::string thumbnail = textOf(preset["preset_thumbnail"]);
    const Json::Value meta = preset["preset_meta"];
    // Checked first, so that a package without a bank is turned down before a lock is taken or a
    // name is worked out.
    if (!preset.isMember("bank_id"))
        return getSaveDownloadPresetResult(qv::PresetSaveResult::bankIdMissing, "");

    // Held through the nested save, which locks it again, so that other holders of this mutex
    // can't take the name between the search for a free one and its use.
    std::lock_guard edit(m_editMutex);
    if (m_presetMenuManager == nullptr)
        return getSaveDownloadPresetResult(qv::PresetSaveResult::bankIdMissing, "");
    const std::string bank = getBankFromUUid(preset, *m_presetMenuManager);
    // Without makeUnique the sender's name is used as it stands, and a name already in use is then
    // reported by the save below. An unknown bank gives an empty uuid, which the save refuses.
    std::string unique = name;
    if (makeUnique && !bank.empty())
        unique = makeUniquePresetName(name, m_presetMenuManager->presetNamesOfBank(bank));
    return saveDownloadPreset(bank, unique, data, meta, thumbnail);
}

Json::Value LiveSigPathModel::saveDownloadPreset(const std::string& bankUuid, const std::string& name, const std::string& data,
                                                 const Json::Value& meta, const std::string& /*thumbnail*/)
{
    std::lock_guard edit(m_editMutex);
    // An unknown bank is never saved into.
    if (m_presetMenuManager == nullptr || bankUuid.empty() || !m_presetMenuManager->hasBank(bankUuid))
        return getSaveDownloadPresetResult(qv::PresetSaveResult::bankIdMissing, "");
    // The content is checked before createPreset, so a refused download leaves no entry in the
    // bank.
    if (!isStorableDownload(data, meta))
        return getSaveDownloadPresetResult(qv::PresetSaveResult::fileWriteFailed, "");
    // The stored preset gets a fresh uuid here, which is also the one returned to the caller on
    // success.
    const std::string id = qv::getUUID();
    if (!m_presetMenuManager->createPreset(bankUuid, id, name))
        return getSaveDownloadPresetResult(qv::PresetSaveResult::fileNameExists, "");

    const fs::path dataFile = m_presetMenuManager->getPresetFile(id, qv::PresetFileType::data, false);
    const fs::path metaFile = m_presetMenuManager->getPresetFile(id, qv::PresetFileType::meta, false);
    // The library reads the preset's name back from meta.json: it must be
    // the name stored (a free one, when asked for), not the sender's.
    Json::Value storedMeta = meta;
    storedMeta["name"] = name;
    // The && chain stops at the first failure, so meta isn't written when data couldn't be. A
    // value returned by replaceFileContent means failure.
    const bool written = !dataFile.empty() && !qv::replaceFileContent(dataFile, qv::withCrLf(data))
                         && !metaFile.empty() && !qv::replaceFileContent(metaFile, qv::styledJsonCrLf(storedMeta));
    if (!written) {
        // No half-saved preset stays behind in the bank.
        m_presetMenuManager->deletePreset(bankUuid, id);
        return getSaveDownloadPresetResult(qv::PresetSaveResult::fileWriteFailed, "");
    }
    // Done once both files are in place, as the library takes the name from the meta file just
    // written.
    m_presetMenuManager->reloadPresetMeta(id);
    return getSaveDownloadPresetResult(qv::PresetSaveResult::succeeded, id);
}

Json::Value LiveSigPathModel::getUploadPreset(const std::string& presetData, const std::string& presetMeta)
{
    Json::Value package;
    package["preset_data"] = presetData;
    package["preset_meta"] = presetMeta;
    package["all_slot_name"] = Json::Value(Json::arrayValue);
    // The two texts go into the package as given. They are parsed just to list the slot names, so
    // data that doesn't parse still gives a package, with an empty name list.
    Json::Value doc;
    if (!json::parseJsonText(presetData, doc) || !doc.isObject())
        return package;
    const Json::Value& scenes = doc["scenes"];
    if (!scenes.isObject() || !scenes["slot"].isArray())
        return package;
    const Json::Value& slots = scenes["slot"];
    // Empty slots keep an entry, so slot_index matches the position in the preset: a slot named
    // "Verse" followed by null gives 0 with "Verse" and 1 with a null name.
    for (Json::ArrayIndex i = 0; i < slots.size(); ++i) {
        Json::Value entry;
        entry["slot_index"] = static_cast<int>(i);
        entry["slot_name"] = slots[i].isObject() ? slots[i]["slotName"] : Json::Value();
        package["all_slot_name"].append(entry);
    }
    return package;
}
