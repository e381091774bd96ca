#pragma once

// The model of the live signal path: the chain's tempo and preset metadata
// as properties, the chain in the plug-in state ("liveSigPath"), the chain
// and single elements for the page, preset loads and saves (files, text,
// the library, the factory default, previews), the scene operations and
// the exchange of presets with the online preset service.
//
// Every operation that reads or changes the chain holds the model's edit
// mutex (recursive), so edits from the page, MIDI, the undo history and the
// host's state thread run one at a time; documents are written under the
// live signal path's read lock. Whoever needs both takes the edit mutex
// first. Nothing here is for the audio thread.
#include "core/QvModel/PresetLibrary.h"

#include "QvAudioSDK/QvModelBase/QvModel.h"
#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroup.h"

#include <json/value.h>

#include <array>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

namespace qv {
class LiveSigPathImpl;
class LiveSigPathAmpQuerier;
} // namespace qv

namespace qv {
// Result codes of saving a downloaded preset.
enum class PresetSaveResult : int {
    succeeded = 1,
    fileNameExists = -1,
    fileWriteFailed = -2,
    imageStreamFailed = -3,
    curlInitFailed = -4,
    thumbnailDownloadFailed = -5,
    bankIdMissing = -6,
};
} // namespace qv

// {"returnCode", "errorMessage", "preset_uuid"}.
Json::Value getSaveDownloadPresetResult(qv::PresetSaveResult code, const std::string& uuid);
// The bank a downloaded preset names by "bank_id" (a position in the
// library's bank order, or a bank UUID); an empty text for none.
std::string getBankFromUUid(const Json::Value& preset, const qv::PresetLibrary& library);
// name, or name with the first free "(n)" counter among names.
std::string makeUniquePresetName(const std::string& name, const std::vector<std::string>& names);
// Whether a downloaded preset may be stored: its data text (at most
// kMaxDownloadPresetData bytes) parses as a JSON object and its metadata
// is an object.
inline constexpr std::size_t kMaxDownloadPresetData = std::size_t{8} << 20;
bool isStorableDownload(const std::string& data, const Json::Value& meta);
// Cuts the impulse-response paths of cabinet blocks ("mic0IRPath",
// "mic1IRPath", at any depth) to their file names, so presets handed out
// for upload carry no local paths. True when something was cut.
bool cutLocalPaths(Json::Value& presetDoc);

class LiveSigPathModel : public QvModel {
public:
    static constexpr const char* kBundleDefaultPresetUuid = "FAC70129-FFFF-FFFF-FFFF-FFFFFFFFFFFF";

    PropertyMap defaults() override;
    std::string description() const override { return "LiveSigPathModel"; }
    // Restores the chain and the highlighted preset from a "liveSigPath"
    // object.
    void deserializeJson(const Json::Value& json) override;
    // {"presetData"} and, with a highlighted preset, "currentPresetUuid",
    // "currentPresetName" and "midi".
    Json::Value serializeToJson() const override;

    float getBpm() const;
    // Fires "change:bpm" every time.
    void setBpm(float bpm);

    // {"KelmosPreset": {"Fxs": groups}}; null without a live signal path.
    Json::Value serializeLiveSigPathToJson() const;
    // {"Fx": entry}, null for an empty address, {} for an unknown kind.
    Json::Value serializeApToJson(const qv::FxIndex& index) const;
    // Fires "onUpdateAutoParam" when the parameter has an automation slot.
    void SetSplitterParams(int paramIndex, float value);

    // Presets. The MIDI file may be an empty path.
    bool loadPresetToCore(const std::filesystem::path& presetFile, const std::filesystem::path& midiFile, bool notify);
    bool loadBundleDefaultPreset();
    // 0, or -1 when the preset's data file is missing or does not load.
    int loadPreset(const qv::PresetRef& preset);
    bool loadPresetFromString(const std::string& text);
    void setMetadataWithPresetJson(const Json::Value& doc);
    void setPresetIdToMetadata(const std::string& uuid);
    void serializePresetJsonWithMetadata(const std::string& name, Json::Value& doc) const;
    void serializeCachedPreset(Json::Value& doc) const;
    // The document as one compact line and a newline.
    std::string serializeCachedPreset() const;
    // Styled text with CR LF line ends; whether the file was written.
    bool saveCurrentPresetAsFile(const std::filesystem::path& file, const std::string& name) const;
    void stopPreview();

    // The undo history's two ends: the chain's preset document now (the
    // live scene data left tidied as the document has it), and a
    // document put back into the chain with its tempo (the metadata and the
    // highlighted preset stay), followed by "didDeserializeJson".
    Json::Value takeSnapshot() const;
    void restoreSnapshot(const Json::Value& doc);

    // Scenes.
    void ExpandSceneSlot();
    Json::Value LoadScene(int slot);
    void ToggleFxForScene(int slot, const qv::FxIndex& index, bool on);

    // Downloaded and uploaded presets.
    Json::Value saveDownloadPreset(const Json::Value& preset, bool makeUnique);
    // bankUuid empty: the bank is unknown and nothing is saved. Data or
    // metadata that isStorableDownload refuses stores nothing (-2).
    Json::Value saveDownloadPreset(const std::string& bankUuid, const std::string& name, const std::string& data,
                                   const Json::Value& meta, const std::string& thumbnail);
    static Json::Value getUploadPreset(const std::string& presetData, const std::string& presetMeta);

    // The one lock of all chain edits (recursive).
    std::recursive_mutex& editMutex() const { return m_editMutex; }

    // Attached by the processor before anything else reaches the model.
    qv::LiveSigPathImpl* m_liveSigPath = nullptr;
    qv::LiveSigPathAmpQuerier* m_ampQuerier = nullptr;
    qv::PresetLibrary* m_presetMenuManager = nullptr;
    std::function<void()> m_onPresetBpmLoaded;
    // The backup of the chain live before a preview; empty while none runs.
    std::string m_previewBackupPath;
    std::array<Json::Value, 8> quickSnapSlots;

private:
    void presetBpmLoaded();

    mutable std::recursive_mutex m_editMutex;
};
