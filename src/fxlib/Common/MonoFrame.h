#pragma once

#include "Common/FxFrame.h"

// The frame of an effect that runs one channel per instance: the host's
// block passes the power-cycle fade, then reaches processBlock() on channel
// 0, so the effect keeps only its block body.
class MonoFrame : public FxFrame {
public:
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) final
    {
        processWithFade(in, out, numSamples, 1, [&] { processBlock(in[0], out[0], numSamples); });
    }

protected:
    using FxFrame::FxFrame;

    // The host's whole block of channel 0; in may be out.
    virtual void processBlock(const float* in, float* out, int n) = 0;
};
