/*
 * Stores downloaded presets through the model and builds the JSON for uploading them. The storing
 * functions pass on the model's save result, and a cloud bank save also removes the copies it
 * replaces. They hold the edit mutex and then the library's lock for a whole entry. The upload
 * functions hold the library's lock only while they copy metadata, so parsing, path cutting and
 * assembly run without it.
 */
#include "core/PresetMenu/SharedPresets.h"

#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/PresetMenu/PresetFiles.h"
#include "core/QvModel/LiveSigPathModel.h"
#include "core/QvModel/PresetText.h"

#include "QvAudioSDK/util/UuidText.h"

#include <json/writer.h>

#include <mutex>

using qv::preset_utils::member;
using qv::preset_utils::textOf;

namespace qv::shared_presets {

namespace {

const qv::log::Logger presetLogger{"preset"};
const qv::log::Logger nativeLogger{"nativecmd"};

std::string styled(const Json::Value& value)
{
    return Json::StyledWriter().write(value);
}

// A missing or non-integer returnCode counts as refused too: -1 is refused, 0 is stored.
bool refused(const Json::Value& result)
{
    return !result["returnCode"].isInt() || result["returnCode"].asInt() < 0;
}

} // namespace

Json::Value saveDownload(LiveSigPathModel& model, PresetMenu& library, const Json::Value& entry, bool freeName)
{
    if (!entry.isObject())
        return getSaveDownloadPresetResult(PresetSaveResult::bankIdMissing, "");
    const std::lock_guard edit(model.editMutex());
    // This lock is recursive, so library calls the model makes during the save can take it again
    // on this thread.
    const PresetMenu::Lock guard = library.lock();
    return model.saveDownloadPreset(entry, freeName);
}

bool saveDownloadList(LiveSigPathModel& model, PresetMenu& library, const Json::Value& list)
{
    if (!list.isArray())
        return false;
    // The locks are released between entries, so other threads may change the library there. If
    // the second of three is refused, the first stays stored and the third is not tried.
    for (const Json::Value& entry : list)
        if (refused(saveDownload(model, library, entry, true)))
            return false;
    return true;
}

Json::Value saveToCloudBank(LiveSigPathModel& model, PresetMenu& library, const Json::Value& entry)
{
    if (!entry.isObject() || !entry.isMember("bank_id"))
        return getSaveDownloadPresetResult(PresetSaveResult::bankIdMissing, "");
    const std::string name = textOf(member(entry, "preset_name"));
    const Json::Value& meta = member(entry, "preset_meta");
    const std::string cloudId = textOf(member(meta, "cloud_id"));

    const std::lock_guard edit(model.editMutex());
    const PresetMenu::Lock guard = library.lock();
    const std::string bankText = getBankFromUUid(entry, library);
    // An empty bank text stays empty, which skips the search for earlier copies and leaves the
    // verdict to the save below.
    const std::string bankUuid = bankText.empty() ? std::string() : uuidFromText(bankText);
    // Collected before the save, so the fresh copy cannot be among them. Uuids are copied because
    // the removals below change the bank. With presets A (cloud id 7) and B (cloud id 9), an entry
    // with cloud id 7 collects only A.
    std::vector<std::string> earlier;
    if (!bankUuid.empty() && !cloudId.empty()) {
        const Bank& bank = library.banks.at(bankUuid);
        for (const std::string& uuid : bank.presetOrder)
            if (bank.presets.at(uuid).cloudId == cloudId)
                earlier.push_back(uuid);
    }

    // The fresh copy is stored first: a refused one leaves the old ones.
    const Json::Value result = model.saveDownloadPreset(bankUuid, name, textOf(member(entry, "preset_data")), meta,
                                                        textOf(member(entry, "preset_thumbnail")));
    if (refused(result) || earlier.empty())
        return result;

    Bank& bank = library.banks.at(bankUuid);
    bool currentRemoved = false;
    for (const std::string& uuid : earlier) {
        // Compared before the removal, while the current preset still exists. Once true, the short
        // circuit keeps later rounds from following a pointer whose preset is gone.
        currentRemoved = currentRemoved || (library.currentPreset != nullptr && library.currentPreset->uuid == uuid);
        bank.removePreset(uuid);
    }
    // bank.json is rewritten only if a favourite was dropped.
    if (library.forgetRemoved())
        library.saveMeta();
    if (currentRemoved) {
        library.currentPreset = nullptr;
        // The loop runs on after a match, so with Lead, Pad, Lead the third preset becomes
        // current. Without a match the current preset stays null.
        for (const std::string& uuid : bank.presetOrder)
            if (bank.presets.at(uuid).name == name)
                library.currentPreset = &bank.presets.at(uuid);
    }
    return result;
}

Json::Value uploadDataOf(PresetMenu& library, const std::string& presetUuid)
{
    std::filesystem::path dataFile;
    Json::Value meta;
    {
        // The preset pointer holds only under the lock, so the path and metadata are copied out
        // and the file is read after its release.
        const PresetMenu::Lock guard = library.lock();
        const Preset* preset = library.findPreset(presetUuid);
        if (preset == nullptr)
            return Json::Value(Json::objectValue);
        dataFile = preset->getFile(PresetFileType::data, false);
        meta = preset->getMeta();
    }
    Json::Value doc;
    if (!json::readJsonFile(json::StyledFile{dataFile}, doc))
        return Json::Value(Json::objectValue);
    cutLocalPaths(doc);
    return LiveSigPathModel::getUploadPreset(styled(doc), styled(meta));
}

Json::Value uploadDataOfCurrent(const LiveSigPathModel& model, PresetMenu& library)
{
    Json::Value doc;
    if (!json::parseJsonText(model.serializeCachedPreset(), doc)) {
        nativeLogger.error("failed to parse cached preset");
        return Json::Value();
    }
    cutLocalPaths(doc);
    // Stays an empty object without a current preset; the upload is still built.
    Json::Value meta(Json::objectValue);
    {
        const PresetMenu::Lock guard = library.lock();
        if (library.currentPreset != nullptr)
            meta = library.currentPreset->getMeta();
        else
            presetLogger.debug("current preset has not been set");
    }
    return LiveSigPathModel::getUploadPreset(compactJsonLine(doc), styled(meta));
}

} // namespace qv::shared_presets
