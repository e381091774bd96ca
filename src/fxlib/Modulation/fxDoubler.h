#pragma once

#include "Common/AutoBuffer.h"
#include "Common/FxFrame.h"
#include "Common/oscillators/Random31.h"
#include "Common/ControlSteps.h"

#include <array>

// Double-tracking: the left channel passes, the right one is delayed by a
// few milliseconds and scaled by up to +3 dB, both drawn anew at every note
// attack and applied only while the input is silent, so a sounding note never
// bends. Attacks and silence are told by the level of steps of 128 samples,
// whatever the host's block lengths; a step's level rules the next step. One
// instance takes both channels. Each instance draws from its own generator,
// seeded once when it is made.
class fxDoubler : public FxFrame {
public:
    enum Param {
        kBaseDelay, // 0.017 v + 0.003 s
        kRecentre,  // above 0.5: the delay jumps to the base delay
        kNumParams
    };

    fxDoubler();
    using FxFrame::getParameterText;
    // The stored base delay reads in ms; a value's text is the plain knob's.
    std::wstring getParameterText(int index) override;
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = 2; }
    void reset() override;
    void onSampleRateChanged() override;
    void process(const ProcessParam& param) override;

    // The generator of the draws; tests seed it.
    Random31& random() { return random_; }
    float delayInUse() const { return delay_; }
    float delayTarget() const { return delayTarget_; }
    float baseDelay() const { return baseDelay_; }
    float gainInUse() const { return gain_; }
    float gainTarget() const { return gainTarget_; }
    int lineLength() const { return length_; }

private:
    void applyParameter(int index, float value) override;
    float uniformSample(float lo, float hi) { return lo + (hi - lo) * random_.unit(); }
    // The level of the step just measured: a draw at an attack, and whether
    // the next step glides.
    void endOfStep();
    // left: the left signal (already copied to its output); right: the input
    // of the delayed channel. n at most what is left of the step.
    void block(const float* right, const float* left, float* outRight, int n);

    AutoBuffer line_;
    int length_ = 0;
    float delay_ = 0.0f, baseDelay_ = 0.0f, delayTarget_ = 0.0f;
    bool recentred_ = false; // a re-centre came after the last block
    float randomRange_ = 0.0f;
    float glide_ = 0.0005f;
    int write_ = 0;
    float gain_ = 1.0f, gainTarget_ = 1.0f;
    float level_ = 0.0f, previousLevel_ = 0.0f;
    ControlSteps levelSteps_;
    double stepSquares_ = 0.0;
    float stepPeak_ = 0.0f;
    bool silent_ = true;
    float silence_ = 0.0001f, attackRatio_ = 4.0f, attackPeak_ = 0.03f;
    Random31 random_;
};
