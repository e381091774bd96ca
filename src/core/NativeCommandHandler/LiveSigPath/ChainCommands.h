#pragma once

// The structure of the live chain and its undo history: the edits that run
// through the history (EditCommands.h), undo and redo, switching the
// history's recording, and starting again from the factory default preset.
#include "core/NativeCommandHandler/LiveSigPath/SigPathTarget.h"

#include "core/NativeCommandHandler/CommandManager/CommandManager.h"
#include "core/QvModel/LiveSigPathModel.h"

#include <memory>

namespace qv::livesigpath {

// The edit made for this request, run through the history.
template <class Edit>
void runEdit(const SigPathTarget& target, NativeContext& ctx)
{
    target.history.executeCmd(std::make_shared<Edit>(&target.model, ctx));
}

// Reply true, also with nothing to step.
void undo(const SigPathTarget& target, NativeContext& ctx);
void redo(const SigPathTarget& target, NativeContext& ctx);
// "enable": whether edits are recorded from now on; reply true.
void enableAutoTakeUndoRedoSnapshot(const SigPathTarget& target, NativeContext& ctx);
// The factory default preset becomes the chain, no library preset is
// current and the history is emptied: {"success": true}; the chain stays
// when the preset cannot be loaded: {"success": false, "error":
// "MISSING_DEFAULT_PRESET"}.
void switchToNewSigPath(const SigPathTarget& target, NativeContext& ctx);

} // namespace qv::livesigpath
