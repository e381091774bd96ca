#pragma once

#include "Common/shapers/AudioNonLinearCurve.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/FxFrame.h"
#include "Common/PairedFx.h"
#include "Modulation/PhaserFrame.h"

#include <array>
#include <string>

// A 6- or 12-stage phaser with a LO/HI rate range, sweep centre, resonance,
// an input level that drives a quartic tube curve, and a loop gain at the
// chain's input and output, run at 48 kHz. Output is the chain alone. Mono;
// a stereo pair runs its two chains in one loop.
class fxMoogMF103Phaser : public FxFrame, public DravikLib::PairedFx {
public:
    enum Param {
        kSweep,      // sweep scale -0.25 v - 0.1
        kRange,      // "LO" below 0.5, else "HI"
        kRate,       // LO 2.49 P(v) + 0.01 Hz, HI 249 P(v) + 1 Hz, P the default knob taper
        kInputLevel, // -5 to +10 dB before the curve
        kLoopGain,   // -12 to +12 dB, at the chain's input and again at its output
        kCentre,     // base coefficient -0.2 v - 0.4
        kStages,     // six at 0.5 and below, twelve above
        kResonance,  // feedback 0.6 v + 0.25
        kNumParams
    };

    fxMoogMF103Phaser();

    using FxFrame::getParameterText;
    // The stored rate reads the rate in use.
    std::wstring getParameterText(int index) override;
    // Clears the stages and the resamplers; counter, feedback and the gains
    // in use stay.
    void reset() override;
    void onSampleRateChanged() override;
    using FxFrame::process;
    void process(float** in, float** out, int numSamples) override;
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;

    static std::wstring rateText(float hz);
    float rateHz() const { return rate_; }
    float base() const { return base_; }
    bool twelveStages() const { return twelve_; }
    float loopGainTarget() const { return loopTarget_; }

private:
    void applyParameter(int index, float value) override;
    // The input level, high-pass and curve on a whole internal block.
    void shape(float* x, int m);
    // The chain's coefficient for the present counter.
    float coefficient() const { return phaser::coefficient(base_, sweep_, sine_.value(rate_)); }
    // One internal sample through the chain at coefficient a.
    float step(float x, float a);
    void block(const float* in, float* out, int n);

    PhaserChannel frame_;
    std::array<AllpassStage, 12> stages_;
    phaser::CounterSine sine_;
    FiltOnePole highPass_;
    AudioNonLinearCurve curve_;
    float memory_ = 0.0f;
    float level_ = 0.0f, levelTarget_ = 1.0f;
    float loop_ = 1.0f, loopTarget_ = 1.0f;
    float rate_ = 1.0f, sweep_ = -0.2f, base_ = -0.6f, feedback_ = 0.25f;
    bool twelve_ = true;
};
