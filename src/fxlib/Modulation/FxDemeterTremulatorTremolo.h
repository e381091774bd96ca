#pragma once

#include "Common/MonoFrame.h"

#include <array>
#include <string>

// A tremolo whose gain follows a squared cosine, 0.3 plus 0.7 times the
// modulator, with an optional tempo sync that turns the speed knob into a
// note value of the tempo-note table. Mono.
class FxDemeterTremulatorTremolo : public MonoFrame {
public:
    enum Param {
        kDepth, // 2 v
        kSpeed, // free: 2.4 v + 0.1 Hz; synced: one period per note value, "1/1" at 0 to "1/32" at 1
        kSync,  // on at 0.5 and above (its text reads "ON" only above 0.5)
        kNumParams
    };

    FxDemeterTremulatorTremolo();

    using FxFrame::getParameterText;
    std::wstring getParameterText(int index, float value) override;
    void onBpmChanged() override;

    float rateTarget() const { return rateTarget_; }
    float rateInUse() const { return rate_; }
    float depthInUse() const { return depth_; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int numSamples) override;
    bool synced() const;

    float rateTarget_ = 5.0f, depthTarget_ = 0.5f;
    float rate_ = 5.0f, depth_ = 0.5f;
    int counter_ = 0;
};
