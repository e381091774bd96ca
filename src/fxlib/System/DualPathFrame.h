#pragma once

#include "Common/FxFrame.h"

// The frame of the dual-path section's routing effects (the splitter, the
// mixers and the middle pass-through): one instance takes a whole dual-path
// block, four channel slots (path A channels 0 and 1, then path B's) on the
// side of the section, ordinary channels on the other.
class DualPathFrame : public FxFrame {
public:
    void capability(DravikLib::FxCapability& cap) override
    {
        cap.channelMode = 2;
        cap.bothPaths = true;
    }

protected:
    using FxFrame::FxFrame;
};
