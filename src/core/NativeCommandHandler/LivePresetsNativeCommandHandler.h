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
// The library exchange (favourites and flags, cloud fields, bank zips,
// factory banks and their upgrade, shared-preset downloads and uploads) is
// listed with its names and answers null until it is built.
//
// Locks: commands that change the chain or the current preset take the
// live model's edit mutex, then the library's lock; page scripts, the undo
// history's reset and the host notification come after both are released.
// The preview record (the id here, the restore file in the model) is kept
// under the edit mutex.
#include "core/NativeCommandHandler/NativeCommandHandler.h"

#include <filesystem>
#include <string>

class CommandManager;
class LiveSigPathModel;
class QvAudioProcessor;

namespace qv {
class PresetMenu;
}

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
