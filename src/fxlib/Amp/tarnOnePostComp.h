#pragma once

#include "Common/dynamics/SoftKneeCompressor.h"
#include "Common/MonoFrame.h"

// Mono feed-forward compressor with a soft knee and make-up gain, as an
// effect of its own (not registered); the lo-fi amp runs the same DSP as a
// block.
class tarnOnePostComp : public MonoFrame {
public:
    enum Param {
        kThreshold, // 0 dB .. -30 dB
        kRatio,     // 1 .. 8
        kKnee,      // knee width as a share of the threshold's depth
        kAttack,    // 0 .. 40 ms
        kRelease,   // 0 .. 800 ms
        kMakeUp,    // 0 .. +12 dB
        kNumParams
    };

    tarnOnePostComp();

    using FxFrame::getParameterText;
    std::wstring getParameterText(int index) override;
    void reset() override;
    // For an owner whose reset keeps state: the envelope to rest only when it
    // is not finite.
    void clearNonFiniteState();
    void onSampleRateChanged() override;

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* in, float* out, int n) override;

    SoftKneeCompressor core_;
};
