#pragma once

// The module-preset commands: list, save, save under a new name, apply,
// delete, rename and read the module presets of the user's module-preset
// folder (ModulePresetFiles.h). Only "LoadModulePreset" changes the chain.
//
// A failure is the reply {"errorCode": -1, "errorMsg": "file not exist"}
// (also for a name or effect id that is no single path component, and for
// an address without a block) or "file already exist"; a success without a
// result leaves the reply null.
#include "core/NativeCommandHandler/LiveSigPath/SigPathTarget.h"

namespace qv::livesigpath {

// "dspId": the preset names of that effect id.
void getModulePresetList(const SigPathTarget& target, NativeContext& ctx);
// "index": overwrites the existing file of the block's module-preset name.
void saveModulePreset(const SigPathTarget& target, NativeContext& ctx);
// "NewName", "index": a new file of the block's settings under that name;
// the block keeps its module-preset name.
void saveAsModulePreset(const SigPathTarget& target, NativeContext& ctx);
// "ModulePresetName", "dspId", "index": the file's values on the block by
// parameter index, and the block takes the name.
void loadModulePreset(const SigPathTarget& target, NativeContext& ctx);
// "dspId", "ModulePresetName".
void removeModulePreset(const SigPathTarget& target, NativeContext& ctx);
// "dspId", "oldModulePresetName", "newModulePresetName": an existing file
// of the new name is replaced.
void renameModulePreset(const SigPathTarget& target, NativeContext& ctx);
// "dspId", "ModulePresetName": the file's JSON as the reply.
void getModulePresetData(const SigPathTarget& target, NativeContext& ctx);

} // namespace qv::livesigpath
