#pragma once

#include "Amp/PowerampMasterKnob.h"
#include "Amp/PowerampMultiBand.h"
#include "Amp/PowerampTubeStages.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxFrame.h"
#include "Common/PairedFx.h"

#include <array>

// The classic parametric amp's power amplifier ("Amp.Poweramp"): master
// volume voicing, level, 4-times oversampled power tubes, three-band
// dynamics, tight shelves, low cut and the "Dynamic Enhance" gain. One of 82
// power-tube types sets the constant gains and filters of the tubes and the
// multiband unit and rewrites parameters 6 to 26, which stay editable.
class tarnOnePoweramp : public FxFrame, public DravikLib::PairedFx {
public:
    enum Param {
        kAmpClass,            // 0 push-pull, 1 single-ended (text only), index / 1000
        kTubeType,            // power-tube type 0..81, index / 1000
        kMasterType,          // master voicing 0..13, index / 1000
        kMasterKnob,          // 0..1
        kPreGain,             // 60 v - 30 dB
        kPostGain,            // 60 v - 30 dB
        kCurveSE,             // single-ended curve 0..1, index / 1000
        kCurvePP,             // push-pull curve 0..1, index / 1000
        kPreDC,               // Hz, at least 5
        kPostDC,              // Hz, at least 5
        kFixedBias,           // tube curve bias
        kDynamicBias,         // gain of the programme-dependent bias
        kBiasLimit,           // ceiling of the push-pull bias follower
        kPhaseInverterType,   // inverter curve 0..2, index / 1000
        kPhaseInverterGain,   // 10 v dB
        kPhaseInverterMix,    // 0..1
        kPhaseInverterLowPass,// 10000 v Hz held to 4000..10000
        kLowExpanderRatio,    // ratio of the low-band upward expander
        kCrossover,           // 1900 v + 100 Hz, at least 100
        kLowLevel,            // 10 v dB
        kMidLevel,            // 10 v dB
        kHighLevel,           // 10 v dB
        kDynamicEnhance,      // on above 0.5
        kDynamicEnhanceGain,  // dB
        kDynamicEnhanceRange, // boost range 4 v
        kTight,               // dB held to -10..10; acts below -0.1
        kLowCut,              // high-pass at 100 v Hz held to 30..500; acts from 0.3
        kNumParams
    };

    tarnOnePoweramp();

    using FxFrame::getParameterText;
    // The stored values read as the amp is set (type names, decibels, hertz).
    std::wstring getParameterText(int index) override;
    void process(float** in, float** out, int numSamples) override;
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;
    void reset() override;
    void onSampleRateChanged() override;

    // Applies a power-tube type: gains and filters of the tubes and the
    // multiband unit, then parameters 6 to 26. Above 81 plays 81; a negative
    // type is stored and changes nothing else.
    void setTubeStageType(int type);
    // Applies the inverter curve of a type (0..2; negative keeps the last).
    void setPhaseTubeType(int type);

    // Read-only views of the owned blocks and derived values.
    const PowerampMasterKnob& masterKnob() const { return masterKnob_; }
    const PowerampTubeStages& tubeStages() const { return tubeStages_; }
    const PowerampMultiBand& multiBand() const { return multiBand_; }
    const FiltBiquad& lowCutFilter() const { return lowCut_; }
    std::array<float, 4> phaseInverterCurve() const { return phaseCurve_; }
    float tightDb() const { return tightDb_; }

private:
    void applyParameter(int index, float value) override;
    void runBlock(float* in, float* out, int n);
    // runBlock's steps before the tube stages (returns their block) and after.
    float* blockIn(float* in, int n);
    void blockOut(float* work, float* out, int n);
    // blockOut after the multiband: the shelf, the low cut, the output gain
    // and the Dynamic Enhance gain.
    void blockTail(float* work, float* out, int n);
    // Two instances' blocks (two channels), their tube stages side by side
    // where they can.
    static void runBlockPair(tarnOnePoweramp& a, float* inA, float* outA, tarnOnePoweramp& b, float* inB,
                             float* outB, int n);

    int ampClass_ = 0;
    int factor_ = 4;
    PowerampMasterKnob masterKnob_;
    AutoBuffer work_;
    int tubeType_ = 0;
    PowerampTubeStages tubeStages_;
    float masterPostGain_ = 1.0f;
    float preGainDb_ = 0.0f;
    float postGainDb_ = 0.0f;
    float preGain_ = 1.0f;
    float postGain_ = 1.0f;
    int curveSE_ = 0;
    int curvePP_ = 0;
    float preDcHz_ = 5.0f;
    float postDcHz_ = 10.0f;
    float fixedBias_ = 0.0f;
    float dynamicBias_ = -0.8f;
    float biasLimit_ = 0.25f;
    int phaseType_ = 0;
    std::array<float, 4> phaseCurve_{0.55f, 0.2f, -10.0f, -1.0f};
    float phaseGain_ = 1.0f;
    float phaseMix_ = 0.0f;
    float phaseLowPassHz_ = 10000.0f;
    PowerampMultiBand multiBand_;
    float lowExpThresholdDb_ = -45.0f;
    float lowExpRatio_ = 1.1f;
    float lowExpAttackSeconds_ = 0.0f;
    float lowExpReleaseSeconds_ = 0.03f;
    float lowExpKneeDb_ = 20.0f;
    float lowLevel_ = 1.0f;
    float midLevel_ = 1.0f;
    float highLevel_ = 1.0f;
    float crossoverHz_ = 100.0f;
    bool enhanceOn_ = false;
    float enhanceGainDb_ = 0.0f;
    float enhanceThreshold_ = 0.0005f;
    float tightDb_ = 0.0f;
    float tightNegDb_ = 0.0f;
    FiltBiquad tightPre_;
    FiltBiquad tightPost_;
    FiltBiquad lowCut_;
};
