#pragma once

#include "Common/BothChannelsFrame.h"

#include <array>

// A tremolo whose modulator blends a cosine with a clipped, nearly square
// cosine, with depth, shape, rate and output level. One instance takes both
// channels with the same gain at the same moment.
class FxTremoloStereo : public BothChannelsFrame {
public:
    enum Param {
        kDepth, // Q(v), Q the fast-rise reverse taper: 0 to 0.99982
        kShape, // share of the clipped cosine
        kRate,  // 6.9 v + 0.1 Hz
        kLevel, // -15 to +15 dB
        kNumParams
    };

    FxTremoloStereo();

    using BothChannelsFrame::process;
    void process(const ProcessParam& param) override;

    float depthTarget() const { return depthTarget_; }
    float rateTarget() const { return rateTarget_; }
    float levelTarget() const { return levelTarget_; }

private:
    void applyParameter(int index, float value) override;
    static float depthLaw(float v);
    static float levelLaw(float v);

    float depthTarget_ = 0.0f, shape_ = 0.7f, rateTarget_ = 0.0f, levelTarget_ = 0.0f;
    float level_ = 0.0f, rate_ = 5.0f, depth_ = 0.5f;
    int counter_ = 0;
};
