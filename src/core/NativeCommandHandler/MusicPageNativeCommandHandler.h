#pragma once

// The family "MusicPage": one command without effect, kept for older pages.
//
//   "QueryByURL"  any  null
#include "core/NativeCommandHandler/NativeCommandHandler.h"

class MusicPageNativeCommandHandler : public NativeCommandHandler {
public:
    MusicPageNativeCommandHandler();
};
