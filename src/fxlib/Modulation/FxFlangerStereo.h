#pragma once

#include "Common/AutoBuffer.h"
#include "Common/BothChannelsFrame.h"

#include <array>

// A flanger: a 20 ms line per channel swept by a cosine around a centre
// delay, with fixed feedback 0.6, mixed with the dry signal. One instance
// takes both channels, swept by the same cosine at the same phase.
class FxFlangerStereo : public BothChannelsFrame {
public:
    enum Param {
        kRate,  // 2.95 Q(v) + 0.05 Hz, Q the steep audio taper: 0.05 to 2.9242 Hz
        kMix,   // share of the delayed signal
        kDepth, // p = P(v): centre (0.0031 p + 0.001) s, sweep 0.004 p s, at the rate of the moment
        kNumParams
    };

    FxFlangerStereo();

    // Clears both lines; the sweep and the glides go on.
    void reset() override;
    void onSampleRateChanged() override;
    using BothChannelsFrame::process;
    void process(const ProcessParam& param) override;

    int lineLength() const { return lines_[0].size; }
    float centreTarget() const { return centreTarget_; }
    float sweepTarget() const { return sweepTarget_; }
    float centreInUse() const { return centre_; }
    float sweepInUse() const { return sweep_; }
    float rateTarget() const { return rateTarget_; }

private:
    void applyParameter(int index, float value) override;
    struct Line {
        int write = 0;
        int counter = 0;
        float memory = 0.0f;
    };
    // One channel's steps 2 to 7 for one sample, at the values in use.
    float step(int side, float x);
    // The sweep's cosine at counter, and the counter's advance.
    static float cosineStep(int& counter, float rate, float fs);
    // The line's part of step, at cosine c.
    float lineStep(Line& side, float* line, int length, float c, float x) const;
    // Whether every glide holds its value from sample to sample.
    bool settled() const;
    void processSettled(const float* xl, float* yl, const float* xr, float* yr, int n);

    std::array<AutoBuffer, 2> lines_;
    std::array<Line, 2> sides_;
    float rateTarget_ = 0.0f, mixTarget_ = 0.0f, centreTarget_ = 0.0f, sweepTarget_ = 0.0f;
    float rate_ = 0.08f, mix_ = 0.0f, sweep_ = 0.0f, centre_ = 0.0f;
    float sweepRate_ = 0.0f; // the rate the sweep and the centre count samples at
};
