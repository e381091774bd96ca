#pragma once

#include "Common/FxCommon.h"

#include <array>

// A tremolo whose modulator blends a cosine with a clipped, nearly square
// cosine, with depth, shape, rate and output level. One instance takes both
// channels with the same gain at the same moment.
class FxTremoloStereo : public FxCommon {
public:
    enum Param {
        kDepth, // Q(v), Q the fast-rise reverse taper: 0 to 0.99982
        kShape, // share of the clipped cosine
        kRate,  // 6.9 v + 0.1 Hz
        kLevel, // -15 to +15 dB
        kNumParams
    };

    FxTremoloStereo();

    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    using FxCommon::process;
    void process(const ProcessParam& param) override;
    void process(float** in, float** out, int numSamples) override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }

    float depthTarget() const { return depthTarget_; }
    float rateTarget() const { return rateTarget_; }
    float levelTarget() const { return levelTarget_; }

private:
    static float depthLaw(float v);
    static float levelLaw(float v);

    std::array<float, kNumParams> values_{0.4f, 0.7f, 0.7f, 0.6f};
    float depthTarget_, shape_ = 0.7f, rateTarget_, levelTarget_;
    float level_ = 0.0f, rate_ = 5.0f, depth_ = 0.5f;
    int counter_ = 0;
};
