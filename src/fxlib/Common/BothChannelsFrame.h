#pragma once

#include "Common/FxFrame.h"

// The frame of an effect whose one instance takes both channels of a block
// (capability 2) in its own process(const ProcessParam&); the older mono
// entry runs channel 0 alone through it.
class BothChannelsFrame : public FxFrame {
public:
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void process(const ProcessParam& param) override = 0;
    void process(float** in, float** out, int numSamples) override
    {
        process(ProcessParam{1, numSamples, in, out, in});
    }

protected:
    using FxFrame::FxFrame;
};
