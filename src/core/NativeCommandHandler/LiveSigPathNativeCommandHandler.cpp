/*
 * Connects the command names the page sends to the functions that act on the live signal path. The
 * constructor fills the table; an entry made by onPath builds its target anew at each call, runs
 * the function and, where asked, tells the host that the plugin state changed. Commands that need
 * the editor, the message thread or the file dialog are methods of the handler instead. The import
 * dialog outlives its request: it settles a promise once the user has chosen.
 */
#include "core/NativeCommandHandler/LiveSigPathNativeCommandHandler.h"

#include "core/NativeCommandHandler/CommandManager/EditCommands.h"
#include "core/NativeCommandHandler/LiveSigPath/BlockCommands.h"
#include "core/NativeCommandHandler/LiveSigPath/CabinetIrCommands.h"
#include "core/NativeCommandHandler/LiveSigPath/ChainCommands.h"
#include "core/NativeCommandHandler/LiveSigPath/ChainQueryCommands.h"
#include "core/NativeCommandHandler/LiveSigPath/ModulePresetCommands.h"
#include "core/NativeCommandHandler/LiveSigPath/NeuralModelCommands.h"
#include "core/NativeCommandHandler/LiveSigPath/SceneCommands.h"
#include "core/NativeCommandHandler/NativeDesktop.h"

#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"
#include "base/Log.h"
#include "core/QvModel/LiveSigPathModel.h"


using namespace qv::livesigpath;
using namespace qv::native_command_handler;

namespace {

const qv::log::Logger nativecmdLogger{"nativecmd"};

// The second argument of onPath: such a command ends by raising PluginStateChanged.
constexpr bool kTellHost = true;

} // namespace

// A null model, or one whose signal path is of another type, leaves m_core null. The table is
// filled even so, and target() then turns each call away. The file chooser is made once here and
// used again for every dialog.
LiveSigPathNativeCommandHandler::LiveSigPathNativeCommandHandler(LiveSigPathModel* model, NativeCommandEditor* editor,
                                                                 QvAudioProcessor* processor,
                                                                 CommandManager* commandManager)
    : m_model(model)
    , m_editor(editor)
    , m_processor(processor)
    , m_commandManager(commandManager)
    , m_core(model != nullptr ? dynamic_cast<qv::TarnLiveSigPathImpl*>(model->m_liveSigPath) : nullptr)
    , m_irChooser(std::make_unique<juce::FileChooser>("Choose IR file", juce::File(), "*.wav", true, false, nullptr))
{
    // The editor is built all the same: the commands answer for themselves.
    if (m_core == nullptr)
        nativecmdLogger.error("uninitialized core");
    // The entries capture this, so the table must not be used after the handler is gone. onPath
    // takes a plain function pointer, which is why commands that are methods stand here as
    // lambdas, and why each runEdit names its edit type. Among the module-preset commands only
    // "LoadModulePreset" carries kTellHost, as the others leave the chain alone.
    commands = {
        {"NotifySigPathUpdate", [this](NativeContext& ctx) { notifySigPathUpdate(ctx); }},
        {"GetBinaryData", onPath(getBinaryData)},
        {"ChangeAmpCabModule", onPath(changeAmpCabModule, kTellHost)},
        {"SetAmpCabParam", onPath(setAmpCabParam, kTellHost)},
        {"GetAmpCabParams", onPath(getAmpCabParams)},
        {"SetMixerParams", onPath(setMixerParams, kTellHost)},
        {"GetFxRealTimeData", onPath(getFxRealTimeData)},
        {"GetGearParameterText", onPath(getGearParameterText)},
        {"SetGearParameter", [this](NativeContext& ctx) { setGearParameter(ctx); }},
        {"ToggleDualPath", onPath(runEdit<ToggleDualPathCommand>, kTellHost)},
        {"ReplaceFx", onPath(runEdit<ReplaceFxCommand>, kTellHost)},
        {"SelectFx", onPath(selectFx)},
        {"RepositionItem", onPath(runEdit<RepositionItemCommand>, kTellHost)},
        {"GetActiveBlocks", onPath(getActiveBlocks)},
        {"GetFx", onPath(getFx)},
        {"GetFxs", onPath(getFxs)},
        {"RemoveFx", onPath(runEdit<RemoveFxCommand>, kTellHost)},
        {"InsertFx", onPath(runEdit<InsertFxCommand>, kTellHost)},
        {"SwitchToNewSigPath", onPath(switchToNewSigPath, kTellHost)},
        {"Undo", onPath(undo, kTellHost)},
        {"Redo", onPath(redo, kTellHost)},
        {"EnableAutoTakeUndoRedoSnapshot", onPath(enableAutoTakeUndoRedoSnapshot)},
        {"ReplaceAmp", onPath(runEdit<ReplaceAmpCommand>, kTellHost)},
        {"ReplaceSigPathFromAIPresetData", onPath(runEdit<ReplaceAIPresetDataCommand>, kTellHost)},
        {"CollapseSceneSlot", onPath(collapseSceneSlot)},
        {"ExpandSceneSlot", onPath(expandSceneSlot)},
        {"LoadScene", onPath(loadScene)},
        {"GetLatestEditedSceneSlot", onPath(getLatestEditedSceneSlot)},
        {"GetSceneName", onPath(getSceneName)},
        {"SetSplitterParamsForScene", onPath(setSplitterParamsForScene)},
        {"SetMixerParamsForScene", onPath(setMixerParamsForScene)},
        {"SetAmpCabParamForScene", onPath(setAmpCabParamForScene)},
        {"SetFxParameterForScene", onPath(setFxParameterForScene)},
        {"DeactiveFxForScene", onPath(deactiveFxForScene)},
        {"ActiveFxForScene", onPath(activeFxForScene)},
        {"RenameScene", onPath(renameScene)},
        {"ClearScene", onPath(clearScene)},
        {"ResetFxParameterForScene", onPath(resetFxParameterForScene)},
        {"GetSceneCount", onPath(getSceneCount)},
        {"GetSceneStatus", onPath(getSceneStatus)},
        {"ClearAllScenes", onPath(clearAllScenes)},
        {"GetSigpathObjType", onPath(getSigpathObjType)},
        {"GetModulePresetList", onPath(getModulePresetList)},
        {"SaveModulePreset", onPath(saveModulePreset)},
        {"SaveAsModulePreset", onPath(saveAsModulePreset)},
        {"LoadModulePreset", onPath(loadModulePreset, kTellHost)},
        {"RemoveModulePreset", onPath(removeModulePreset)},
        {"RenameModulePreset", onPath(renameModulePreset)},
        {"GetModulePresetData", onPath(getModulePresetData)},
        {"DumpCurrentSigPath", onPath(dumpCurrentSigPath)},
        {"GetDspIDs", onPath(getDspIDs)},
        {"GetDspParameters", onPath(getDspParameters)},
        {"GetNamModels", onPath(getNamModels)},
        {"LoadNamModel", onPath(loadNamModel)},
        {"OpenImportIrPopupAsync", [this](NativeContext& ctx) { openImportIrPopupAsync(ctx); }},
        {"GetCabIrList", onPath(getCabIrList)},
        {"SetCabIR", onPath(setCabIR, kTellHost)},
        {"GetCabIR", onPath(getCabIR)},
        {"SetFxParamToDefaultValue", onPath(setFxParamToDefaultValue)},
    };
}

LiveSigPathNativeCommandHandler::~LiveSigPathNativeCommandHandler()
{
    // The chooser first: an open dialog ends without calling back.
    m_irChooser.reset();
    // Emptied while the members that the entries reach through this still exist.
    commands.clear();
}

std::optional<SigPathTarget> LiveSigPathNativeCommandHandler::target() const
{
    // Tested at every call, since the constructor lets a handler without a core exist. The line is
    // logged here, so callers just return on nullopt. The result holds references and owns
    // nothing: model, core and history must outlive whoever keeps it.
    if (m_model == nullptr || m_core == nullptr || m_commandManager == nullptr) {
        nativecmdLogger.error("uninitialized core");
        return std::nullopt;
    }
    return SigPathTarget{*m_model, *m_core, *m_commandManager};
}

NativeCommandHandler::Command LiveSigPathNativeCommandHandler::onPath(SigPathCommand command, bool tellHost)
{
    // Without a target the reply stays untouched and the host hears nothing. Otherwise the flag
    // follows once the command has returned, also when the command refused its arguments, because
    // a SigPathCommand returns no result to tell the two apart. An exception skips the flag.
    return [this, command, tellHost](NativeContext& ctx) {
        const std::optional<SigPathTarget> on = target();
        if (!on)
            return;
        command(*on, ctx);
        if (tellHost)
            handlerCommandFlags(ctx, PluginStateChanged);
    };
}

void LiveSigPathNativeCommandHandler::notifySigPathUpdate(NativeContext&)
{
    // Needs no target, so the notify thread is woken even when there is no core.
    if (m_editor != nullptr)
        m_editor->wakeNotifyThread();
}

void LiveSigPathNativeCommandHandler::setGearParameter(NativeContext& ctx)
{
    // Looked up before the thread check, so a handler without a core ends the request without
    // involving the message thread.
    const std::optional<SigPathTarget> on = target();
    // The parameter is set once, on the message thread; a request from
    // another thread runs there in full and waits.
    if (!on || !runsOnMessageThread(ctx, "LiveSigPath"))
        return;
    // Reached in the message-thread run only. The calling thread has returned above, since going
    // on there would set the value and tell the host a second time.
    setFxParameter(*on, ctx);
    handlerCommandFlags(ctx, PluginStateChanged);
}

void LiveSigPathNativeCommandHandler::openImportIrPopupAsync(NativeContext& ctx)
{
    const std::optional<SigPathTarget> on = target();
    // The open-dialog flag below is a plain member, tested and set only after this thread check.
    // The editor is required because it settles the promise.
    if (!on || !runsOnMessageThread(ctx, "LiveSigPath") || ctx.editor == nullptr)
        return;
    const std::string promiseId = textArgument(ctx.args, "promiseId");
    NativeCommandEditor* editor = ctx.editor;
    if (m_irDialogOpen) {
        // The family has one dialog: a second request meanwhile settles at
        // once, as though cancelled.
        editor->resolvePromise(promiseId, importChosenIrFile(*on, ctx.args, std::string()));
        return;
    }
    // Set before the dialog opens, so that a request arriving while it is open takes the branch
    // above. The callback clears it.
    m_irDialogOpen = true;
    // The callback can run long after this request, when ctx and the local target are gone, so it
    // holds copies of the arguments, the promise id and the target. The two weak handles keep
    // nothing alive; they are tested first, before this or the editor is touched, because both are
    // bare pointers that may have ended meanwhile.
    qv::native_desktop::chooseFileAsync(
        *m_irChooser, [this, on = *on, editor, promiseId, args = ctx.args, family = std::weak_ptr<int>(m_alive),
                       page = editor->lifetime()](const std::string& chosen) {
            // Closed after the editor (and so the family) went: nobody waits.
            if (family.expired() || page.expired())
                return;
            // Cleared before the promise settles, so a page that asks again as soon as it has its
            // answer gets a new dialog.
            m_irDialogOpen = false;
            editor->resolvePromise(promiseId, importChosenIrFile(on, args, chosen));
        });
    // Belongs to the request, not to the choice: it is raised once chooseFileAsync has returned,
    // and the callback raises none of its own.
    handlerCommandFlags(ctx, PluginStateChanged);
}
