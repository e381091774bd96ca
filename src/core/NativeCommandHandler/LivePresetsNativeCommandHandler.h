#pragma once

// The family "LivePresets": the page's way into the user's preset library.
// Uuid arguments are read by the UUID text rule (case, dashes and braces
// free; a missing one names nothing); replies write uuids upper-case and
// dashed.
//
//   Listings and view
//   "GetBanksList"            none                        {"LiveBanks": [...]}
//   "GetPresetsList"          "bank_uuid"                 {"LivePresets": [...]}, [] for no bank
//   "GetFavoritesList"        none                        {"Favorites": [...]}
//   "QueryQuickSnapStatus"    none                        eight booleans (slots from ".quick_snap")
//   "GetPresetViewType"       none                        the integer
//   "SetPresetViewType"       "PresetViewType"            null
//   Loading and preview
//   "LoadPresetByBankIdAndPresetId"           "preset_id"  {"result": 0 | -1}; history emptied, host told
//   "GetCurrentBankAndPresetId"               none         {"valid", "preset_uuid", "bank_uuid"}
//   "LoadPresetThumbnailByBankIdAndPresetId"  "preset_id"  {"result": data URL, or ""}
//   "StartPreview"   "preset_id", "preset_data"  the load's boolean; "previewStarted" to the page
//   "IsPreviewing"   none                        {"result": {"is_previewing", "preset_id"}}
//   "StopPreview"    none                        null; the chain before the preview comes back
//   Presets
//   "SavePreset"     "base64_thumbnail"?                         {"result": 1 | -1}
//   "SaveAsPreset"   "bank_id", "new_name", "base64_thumbnail"?  {"result": 1, "preset_uuid"} | {"result": -99}
//   "DeletePreset"   "preset_id"                                 {"result": bool}
//   "MovePresetTo"   "fromBankId", "fromIndex", "toBankId", "toIndex"  {"result": bool}
//   "RenamePreset"   "preset_id", "new_name"                     {"result": 1 | -99}
//   "CopyPreset"     "preset_id", "target_bank_id"               {"result": 1 | -1, "preset_uuid"}
//   Banks
//   "NewBank"        "bank_name", "user_id"?, "is_cloud"?  {"result": 1 | 0, "bank_uuid"}
//   "DeleteBank"     "bank_id"                             {"result": bool}
//   "MoveBankTo"     "index1", "index2"                    {"result": bool}
//   "RenameBank"     "bank_id", "new_name"                 {"result": 1 | -99}
//
//   Favourites, flags and cloud fields (null where no reply is given)
//   "AddToFavorByBankIdAndPresetId"       "preset_id"              {"result": bool}
//   "RemoveFromFavorByBankIdAndPresetId"  "preset_id"              {"result": bool}
//   "MoveFavorTo"                         "index1", "index2"       {"result": bool}
//   "GetPresetIsNew"                      "preset_id"              bool (false for no preset)
//   "SetPresetIsNew" / "RenameAuthor" / "SetPresetCloudId"
//                    "preset_id", "IsNew" / "author" / "cloud_id"  null; modified now
//   "SetPresetSyncTime"                   "preset_id", "sync_time"  null
//   "SetBankCloudId" / "SetBankSyncTime"  "bank_id", "cloud_id" / "sync_time"  null
//   Bank zips (message thread, after a dialog; the outcome as an event)
//   "ExportBanksAsZip"    "bankIds"   null; "exportBank" {"success"}
//   "ImportBanksFromZip"  none        null; "importBank" {"success"}
//   Factory banks and versions
//   "GetSupportPresetVersion"  none          ""
//   "GetPresetVersion"         none          {"userDocPresetVersion", "bundlePresetVersion"}
//   "GetFactoryPresetBanks"    none          [{"bank_name", "bank_id"}] or null
//   "ImportFactoryBanksAsync"  "promiseId", "bank_ids"  null; the promise {"success", "message" | "error"}
//   "UpgradeFactoryPreset"     "promiseId"   {"rc": true}; the promise {"isSuccess", "errorCode": null}
//   Shared presets
//   "SaveDownloadPreset"             a download entry  {"result": save result}
//   "SaveDownloadPresetToCloudBank"  a download entry  {"result": save result}; earlier copies go
//   "SaveDownloadMultiplePreset"     "promiseId", "download_list"  {"is_success"}; the promise {"is_success"}
//   "GetRawPresetDataById" / "GetUploadPresetById"  "preset_id"  upload data, or {}
//   "GetUploadPreset"                none              upload data of the sound playing, or null
//
// Background work (upgrades, download lists) runs on the processor's
// library workers, which the processor waits for; promises of an editor
// that has gone are dropped. Zip and factory-bank work runs on the message
// thread for an editor that is still there.
//
// Locks: commands that change the chain or the current preset take the
// live model's edit mutex, then the library's lock; page scripts, the undo
// history's reset and the host notification come after both are released.
// The preview record (the id here, the restore file in the model) is kept
// under the edit mutex.
#include "core/NativeCommandHandler/NativeCommandHandler.h"

#include <filesystem>
#include <functional>
#include <string>

class CommandManager;
class LiveSigPathModel;
class QvAudioProcessor;

namespace qv {
class Bank;
class Preset;
class PresetMenu;
} // namespace qv

class LivePresetsNativeCommandHandler : public NativeCommandHandler {
public:
    // The processor's library must be the preset library itself; without
    // one every command answers null.
    LivePresetsNativeCommandHandler(QvAudioProcessor* processor, LiveSigPathModel* model,
                                    CommandManager* commandManager);
    ~LivePresetsNativeCommandHandler() override;

    // Ends a running preview, restoring the chain from before it (the
    // editor calls it before the host saves the state).
    void stopPreview();

    // Where preview restore files are kept: a folder of the user's own
    // application data, readable by the user alone.
    static std::filesystem::path previewFolder();

private:
    using Method = void (LivePresetsNativeCommandHandler::*)(NativeContext&);
    Command bind(Method method);

    void getBanksList(NativeContext& ctx);
    void getPresetsList(NativeContext& ctx);
    void getFavoritesList(NativeContext& ctx);
    void queryQuickSnapStatus(NativeContext& ctx);
    void getPresetViewType(NativeContext& ctx);
    void setPresetViewType(NativeContext& ctx);

    void loadPresetByBankIdAndPresetId(NativeContext& ctx);
    void getCurrentBankAndPresetId(NativeContext& ctx);
    void loadPresetThumbnailByBankIdAndPresetId(NativeContext& ctx);
    void startPreview(NativeContext& ctx);
    void isPreviewing(NativeContext& ctx);
    void stopPreviewCommand(NativeContext& ctx);

    void savePreset(NativeContext& ctx);
    void saveAsPreset(NativeContext& ctx);
    void deletePreset(NativeContext& ctx);
    void movePresetTo(NativeContext& ctx);
    void renamePreset(NativeContext& ctx);
    void copyPreset(NativeContext& ctx);

    void newBank(NativeContext& ctx);
    void deleteBank(NativeContext& ctx);
    void moveBankTo(NativeContext& ctx);
    void renameBank(NativeContext& ctx);

    void addToFavor(NativeContext& ctx);
    void removeFromFavor(NativeContext& ctx);
    void moveFavorTo(NativeContext& ctx);
    void getPresetIsNew(NativeContext& ctx);
    void setPresetIsNew(NativeContext& ctx);
    void renameAuthor(NativeContext& ctx);
    void setPresetCloudId(NativeContext& ctx);
    void setPresetSyncTime(NativeContext& ctx);
    void setBankCloudId(NativeContext& ctx);
    void setBankSyncTime(NativeContext& ctx);

    void exportBanksAsZip(NativeContext& ctx);
    void importBanksFromZip(NativeContext& ctx);

    void getSupportPresetVersion(NativeContext& ctx);
    void getPresetVersion(NativeContext& ctx);
    void getFactoryPresetBanks(NativeContext& ctx);
    void importFactoryBanksAsync(NativeContext& ctx);
    void upgradeFactoryPreset(NativeContext& ctx);

    void saveDownloadPreset(NativeContext& ctx);
    void saveDownloadPresetToCloudBank(NativeContext& ctx);
    void saveDownloadMultiplePreset(NativeContext& ctx);
    void getUploadPresetById(NativeContext& ctx);
    void getUploadPreset(NativeContext& ctx);

    // Sets a preset's field (named by "preset_id") and rewrites its
    // meta.json; nothing when no bank holds it.
    void editPreset(NativeContext& ctx, const std::function<void(qv::Preset&)>& edit);
    // The same for a bank (named by "bank_id") and bank.json.
    void editBank(NativeContext& ctx, const std::function<void(qv::Bank&)>& edit);

    // Under the edit mutex: a stored preset replaced the chain, so a running
    // preview has nothing left to restore. True when one was running.
    bool dropPreview();
    // Loads the preset into the chain: 0 or -1. Ends a running preview on
    // success; the edit mutex is held, the library's lock is not.
    int loadStoredPreset(const std::string& uuid, bool& previewEnded);
    void emptyHistory();
    static void sendPreviewStopped(NativeContext& ctx);

    LiveSigPathModel* liveSigPathModel;
    CommandManager* commandManager;
    qv::PresetMenu* presetMenuManager;
    QvAudioProcessor* processor;
    std::string previewPresetId; // guarded by the model's edit mutex
};
