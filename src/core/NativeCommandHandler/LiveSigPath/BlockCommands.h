#pragma once

// The page's knobs and meters on the live chain: parameters (with the host
// automation slot mapped to them), block reads, the cabinet block with user
// impulse responses ("DorvelCab"), the dual path's mixer and the selected
// block. None goes through the undo history.
//
// Arguments: "index" is an effect address {"group", "channel", "index"};
// "id" an integer or its decimal text (SetAmpCabParam: a number only);
// "value" a number, narrowed to a float.
#include "core/NativeCommandHandler/LiveSigPath/SigPathTarget.h"

namespace qv::livesigpath {

// "index", "id", "value": sets the parameter (ERROR line and no change
// without a block) and reports the value to the automation slot the
// block's decorator maps to it.
void setFxParameter(const SigPathTarget& target, NativeContext& ctx);
// "index", "id": the parameter's display text; "" without a block.
void getGearParameterText(const SigPathTarget& target, NativeContext& ctx);
// "index", "id": the first float of the real-time data, read into a fixed
// 32-byte buffer (a larger reported size reads nothing); 0 without a block.
void getFxRealTimeData(const SigPathTarget& target, NativeContext& ctx);
// "index": the binary data 0 of channel 0 as numbers (NaN as 0); [] for no
// block, a block without an effect, or fewer than 4 bytes.
void getBinaryData(const SigPathTarget& target, NativeContext& ctx);
// "index": {"Fx": block}.
void getFx(const SigPathTarget& target, NativeContext& ctx);
// The chain in the scene format: {"KelmosPreset": {"Fxs": groups}}.
void getFxs(const SigPathTarget& target, NativeContext& ctx);
// The effect ids of the switched-on blocks joined by ",", single groups and
// dual groups (first path, then second) in chain order.
void getActiveBlocks(const SigPathTarget& target, NativeContext& ctx);
// "index", "to": the cabinet block there is replaced by a new block of the
// effect id "to" with its unique id and on/off state. The new block is
// built first: when it cannot be, the old one stays.
void changeAmpCabModule(const SigPathTarget& target, NativeContext& ctx);
// "index", "id", "value": a parameter of the cabinet block; other blocks
// are left alone.
void setAmpCabParam(const SigPathTarget& target, NativeContext& ctx);
// "index": {"cab_params": [{"index", "value"}]} for the cabinet block, []
// for another block, {"err_code": -1} for none.
void getAmpCabParams(const SigPathTarget& target, NativeContext& ctx);
// "id" 1 to 5, "value": a control of the mixer; fires "onUpdateAutoParam"
// on the model when the control has an automation slot.
void setMixerParams(const SigPathTarget& target, NativeContext& ctx);
// "index": the block becomes the chain's selected block.
void selectFx(const SigPathTarget& target, NativeContext& ctx);

// The automation-slot event the mixer and splitter controls fire.
void reportAutomationSlot(LiveSigPathModel& model, int slot);

} // namespace qv::livesigpath
