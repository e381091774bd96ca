#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FxCommon.h"

#include <array>

// A flanger: a 20 ms line per channel swept by a cosine around a centre
// delay, with fixed feedback 0.6, mixed with the dry signal. One instance
// takes both channels, swept by the same cosine at the same phase.
class FxFlangerStereo : public FxCommon {
public:
    enum Param {
        kRate,  // 2.95 Q(v) + 0.05 Hz, Q the steep audio taper: 0.05 to 2.9242 Hz
        kMix,   // share of the delayed signal
        kDepth, // p = P(v): centre (0.0031 p + 0.001) s, sweep 0.004 p s, at the rate of the moment
        kNumParams
    };

    FxFlangerStereo();

    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override;
    float getParameter(int index) override;
    // Clears both lines; the sweep and the glides go on.
    void reset() override;
    void onSampleRateChanged() override;
    using FxCommon::process;
    void process(const ProcessParam& param) override;
    void process(float** in, float** out, int numSamples) override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }

    int lineLength() const { return lines_[0].size; }
    float centreTarget() const { return centreTarget_; }
    float sweepTarget() const { return sweepTarget_; }
    float centreInUse() const { return centre_; }
    float sweepInUse() const { return sweep_; }
    float rateTarget() const { return rateTarget_; }

private:
    struct Line {
        int write = 0;
        int counter = 0;
        float memory = 0.0f;
    };
    // One channel's steps 2 to 7 for one sample, at the values in use.
    float step(int side, float x);

    std::array<float, kNumParams> values_{};
    std::array<AutoBuffer, 2> lines_;
    std::array<Line, 2> sides_;
    float rateTarget_ = 0.0f, mixTarget_ = 0.0f, centreTarget_ = 0.0f, sweepTarget_ = 0.0f;
    float rate_ = 0.08f, mix_ = 0.0f, sweep_ = 0.0f, centre_ = 0.0f;
    float sweepRate_ = 0.0f; // the rate the sweep and the centre count samples at
};
