#pragma once

// What the "LiveSigPath" commands act on: the live model, the product's
// live signal path behind it and the undo history of its edits. A command
// holds the model's edit mutex while it looks at the chain, so no edit,
// undo or preset load removes a block under it.
//
// A command is a function of the target and the request's context: it
// reads ctx.args, writes ctx.result and calls back into ctx.editor
// (automation slots, promises). Telling the host is the family's part.
#include "core/NativeCommandHandler/NativeContext.h"

class CommandManager;
class LiveSigPathModel;

namespace qv {
class TarnLiveSigPathImpl;
}

namespace qv::livesigpath {

struct SigPathTarget {
    LiveSigPathModel& model;
    TarnLiveSigPathImpl& core;
    CommandManager& history;
};

using SigPathCommand = void (*)(const SigPathTarget& target, NativeContext& ctx);

} // namespace qv::livesigpath
