#pragma once

// The four scene slots of the live preset, as the page edits them: expand
// the slots for editing, load a scene onto the live chain, change a scene
// block by block, name, clear and count scenes, and collapse back to the
// preset. None goes through the undo history or tells the host.
//
// Arguments: "slotIndex" an integer; "fxIndex" an effect address; "id" an
// integer or its decimal text; "value" a number. Every command holds the
// model's edit mutex.
//
// Commands that change a slot take the slots 0 to 3 only, and an address
// only where the expanded base holds a block; anything else is refused
// with an ERROR line and changes nothing (the scene data would otherwise
// grow entries for any number the page sends).
#include "core/NativeCommandHandler/LiveSigPath/SigPathTarget.h"

namespace qv::livesigpath {

// The live chain becomes the base (slot -1) and every slot full data
// against it.
void expandSceneSlot(const SigPathTarget& target, NativeContext& ctx);
// The base goes back onto the live chain and is dropped.
void collapseSceneSlot(const SigPathTarget& target, NativeContext& ctx);
// "slotIndex": -1 the base (nothing applied); 0 to 3 the slot merged into
// the base and applied, replying the slot; else null and no slot shown.
void loadScene(const SigPathTarget& target, NativeContext& ctx);
// The slot last loaded, -1 for none.
void getLatestEditedSceneSlot(const SigPathTarget& target, NativeContext& ctx);
// "slotIndex": its "slotName", "Untitled" when it has none.
void getSceneName(const SigPathTarget& target, NativeContext& ctx);
// "slotIndex", "name": the slot's name; the slot is marked edited.
void renameScene(const SigPathTarget& target, NativeContext& ctx);
// "slotIndex", "fxIndex": the block on (activeFxForScene) or off, in the
// slot and on the live chain.
void activeFxForScene(const SigPathTarget& target, NativeContext& ctx);
void deactiveFxForScene(const SigPathTarget& target, NativeContext& ctx);
// "slotIndex", "fxIndex", "id", "value": the value recorded in the slot,
// then set on the live block, cabinet block, splitter or mixer.
void setFxParameterForScene(const SigPathTarget& target, NativeContext& ctx);
void setAmpCabParamForScene(const SigPathTarget& target, NativeContext& ctx);
void setSplitterParamsForScene(const SigPathTarget& target, NativeContext& ctx);
void setMixerParamsForScene(const SigPathTarget& target, NativeContext& ctx);
// "fxIndex": the block back to the base in the slot last loaded and on the
// live chain.
void resetFxParameterForScene(const SigPathTarget& target, NativeContext& ctx);
// "slotIndex": the slot cleared ("Untitled", not edited) and the base
// applied.
void clearScene(const SigPathTarget& target, NativeContext& ctx);
void clearAllScenes(const SigPathTarget& target, NativeContext& ctx);
// The number of slots holding edited data.
void getSceneCount(const SigPathTarget& target, NativeContext& ctx);
// {"edited": [slot 0 .. slot 3]}.
void getSceneStatus(const SigPathTarget& target, NativeContext& ctx);

} // namespace qv::livesigpath
