/*
 * Steps and switches the undo history and restarts the chain from the default preset. The restart
 * loads first and empties the history only after the load has succeeded, all under the edit mutex.
 */
#include "core/NativeCommandHandler/LiveSigPath/ChainCommands.h"

#include "base/Log.h"
#include "core/NativeCommandHandler/CommandManager/CommandArguments.h"

#include <mutex>

namespace qv::livesigpath {

namespace {

const log::Logger sigpathLogger{"sigpath"};

} // namespace

void undo(const SigPathTarget& target, NativeContext& ctx)
{
    target.history.undo();
    ctx.result = true;
}

void redo(const SigPathTarget& target, NativeContext& ctx)
{
    target.history.redo();
    ctx.result = true;
}

void enableAutoTakeUndoRedoSnapshot(const SigPathTarget& target, NativeContext& ctx)
{
    target.history.setEnabled(native_command_handler::boolArgument(ctx.args, "enable"));
    ctx.result = true;
}

void switchToNewSigPath(const SigPathTarget& target, NativeContext& ctx)
{
    ctx.result = Json::Value(Json::objectValue);
    // The load and the history's reset in one step: no edit lands between.
    std::lock_guard edit(target.model.editMutex());
    // Returning here leaves the current preset and the undo steps untouched.
    if (!target.model.loadBundleDefaultPreset()) {
        sigpathLogger.error("Failed to load bundle default preset.");
        ctx.result["success"] = false;
        ctx.result["error"] = "MISSING_DEFAULT_PRESET";
        return;
    }
    // The empty name deselects the library preset, since the chain no longer comes from it.
    if (target.model.m_presetMenuManager != nullptr)
        target.model.m_presetMenuManager->setCurrentPreset("");
    // Earlier steps belong to the replaced chain and must not be undone into the new one.
    target.history.reset();
    ctx.result["success"] = true;
}

} // namespace qv::livesigpath
