#pragma once

// The family "IPC": one command kept for older pages.
//
//   "SavePreset"  any  {}  logs its arguments; saves nothing
#include "core/NativeCommandHandler/NativeCommandHandler.h"

class IPCNativeCommandHandler : public NativeCommandHandler {
public:
    IPCNativeCommandHandler();
};
