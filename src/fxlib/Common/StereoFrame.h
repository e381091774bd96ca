#pragma once

#include "Common/FxFrame.h"

#include <algorithm>

// The frame of an effect that runs one or two channels in one instance (the
// reverbs, the pitch pedals with a stereo image): the host's block passes
// the power-cycle fade, then reaches block() in pieces of at most the
// prepared block length, so buffers sized for that length never grow on the
// audio thread. A mono block hands block() one channel (in[1] and out[1]
// null).
class StereoFrame : public FxFrame {
public:
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void process(const ProcessParam& param) override
    {
        float** in = param.inputs;
        float** out = param.outputs;
        const int n = param.iNumSamples;
        const int channels = std::min(param.iChannels, 2);
        if (channels < 1)
            return;
        processWithFade(in, out, n, channels, [&] {
            forEachPiece(in, out, channels, n, [&](float** ins, float** outs, int m) {
                if (m > 0)
                    block(ins, outs, channels, m);
            });
        });
    }

protected:
    using FxFrame::FxFrame;

    // n > 0 samples of the piece's channels.
    virtual void block(float** in, float** out, int channels, int n) = 0;
};
