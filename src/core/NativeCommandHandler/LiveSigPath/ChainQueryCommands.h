#pragma once

// What the page may ask about the live chain and the effect catalogue: the
// kind of a block, the whole chain as preset JSON, the effect ids the
// engine builds and their parameters; and one parameter back to the value
// of a freshly built block.
#include "core/NativeCommandHandler/LiveSigPath/SigPathTarget.h"

namespace qv::livesigpath {

// "index": the block's product id ("TarnOneAmp", "DorvelCab", "Splitter",
// a registry key, ...); "" without a block.
void getSigpathObjType(const SigPathTarget& target, NativeContext& ctx);
// {"sigPath": the chain as the preset saved now would hold it}.
void dumpCurrentSigPath(const SigPathTarget& target, NativeContext& ctx);
// Every effect registry key in byte order, then the two neural blocks.
void getDspIDs(const SigPathTarget& target, NativeContext& ctx);
// "dspID": [{"index", "type": "range" | "step" | "unknown", "value"}] of a
// fresh effect of that id; null for an unknown id or one without
// parameters.
void getDspParameters(const SigPathTarget& target, NativeContext& ctx);
// "index", "id": the parameter takes the value a new block of the same kind
// has.
void setFxParamToDefaultValue(const SigPathTarget& target, NativeContext& ctx);

} // namespace qv::livesigpath
