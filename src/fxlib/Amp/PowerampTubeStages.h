#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/FilterSlot.h"
#include "Common/LibCommon.h"
#include "Common/resamplers/AudioUpDn.h"
#include "Common/filters/FiltAliasing.h"
#include "Common/shapers/NonLinearPushPull.h"
#include "Common/shapers/NonLinearRational.h"

#include <array>

// The oversampled core of the classic power amp: a DC blocker, N-times
// oversampling, a phase inverter whose distorted copy is mixed in, one power
// tube curve (push-pull or single-ended) with fixed and programme-dependent
// bias, switchable post filters, a fixed 22 kHz low-pass, decimation and a
// second DC blocker. Beside the chain, the "Dynamic Enhance" detector turns
// the compression a soft-knee gain computer would apply to the stage's input
// into an upward gain the owner applies at the end of its own chain.
class PowerampTubeStages : public LibCommon {
public:
    static constexpr int kNumEqBands = 4;

    PowerampTubeStages();

    // Filters design at the rate stored here; the owner passes its own.
    // Filters inside the oversampled section are set at frequency / N.
    void setSampleRate(float fs);
    void setUpSampleFactor(int factor);
    // Makes room for blocks of up to the given samples (when preparing).
    void reserveBlock(int samples);
    float getSampleRate() const { return sampleRate_; }
    void onSampleRateChanged() override;

    // 0 push-pull, 1 single-ended, anything else runs no tube curve.
    void setPowerampTubeStageType(int type) { stageType_ = type; }
    int getPowerampTubeStageType() const { return stageType_; }
    void setCurveTypeSE(int curve);
    void setCurveTypePP(int curve);

    void setPreGain(float gain);
    void setPreGainConst(float gain);
    void setPostGain(float gain);
    void setPostGainConst(float gain);
    void setFixedBias(float bias);
    void setDynamicBiasGain(float gain);
    void setBiasLimit(float limit);
    void setDynamicBiasAttack(float coefficient);
    float getDynamicBiasAttack() const { return dynamicBiasAttack_; }

    void setPreDC(float freqHz);
    void setPostDC(float freqHz);
    void setPostHPF(float freqHz, bool on);
    void setPostLPF(float freqHz, bool on);
    void setPostEQ4(int band, float gainDb, float freqHz, float q, int kind, bool on);
    void resetAllPostFilters();

    // Upper limit, upper knee, lower limit, lower knee of the inverter curve.
    void setPhaseInverterPara(float upperLimit, float upperKnee, float lowerLimit, float lowerKnee);
    void setPhaseInverterGain(float gain);
    void setPhaseInverterMix(float mix);
    void setPhaseInverterLP(float freqHz);
    float getPhaseInverterMix() const { return phaseMix_; }
    float getPhaseInverterLP() const { return phaseLowPassHz_; }

    void setDynamicDetectorOnOff(bool on) { detectorOn_ = on; }
    void setDynamicDetectorThres(float threshold);
    void setDynamicDetectorCurve(float threshold, float kneeDb, float ratio);
    void setDynamicDetectorRatio(float ratio) { detectorRatio_ = ratio; }
    void setDynamicDetectorAttackTime(float seconds);
    void setDynamicDetectorReleaseTime(float seconds);
    void setDynamicDetectorGaindB(float gainDb) { detectorGainDb_ = gainDb; }
    void setDynamicDetectorBoostRange(float value) { boostRange_ = 4.0f * value; }
    void InitDynamicDetector();

    void process(float* in, float* out, int n);
    // a.process(inA, outA, n) then b.process(inB, outB, n), output and state
    // bit for bit, with the two oversampled sections' filters side by side
    // (two channels of one power amp). Returns false, having run nothing,
    // where the two are not set up alike enough to pair.
    static bool processPair(PowerampTubeStages& a, float* inA, float* outA, PowerampTubeStages& b, float* inB,
                            float* outB, int n);
    // Gain and compensation of the detector for one block of the stage input.
    void DynamicDetector_estimate(float* x, int n);
    // out = in times the compensation of the last estimated block.
    void dynamic_compensate_prcoess(float* in, float* out, int n);

    // Clears the bias followers of the three curves; filters carry on.
    void reset();
    // Clears every filter, FIR and detector history as well (a restart from
    // silence).
    void clearHistory();

private:
    void designDetector();
    // The oversampled block from the up-sampler to the decimator: the
    // inverter's filters, curve and mix, the tube curve, then the post
    // low-pass and high-pass, the EQ bands that are on and the fixed
    // low-pass. phase is scratch of the same length.
    void runOversampled(float* work, float* phase, int total);
    template <int Bands>
    void runOversampled(float* work, float* phase, int total, const std::array<FiltBiquad*, kNumEqBands>& bands);
    template <int Bands>
    static void runOversampledPair(PowerampTubeStages& a, PowerampTubeStages& b, int total,
                                   const std::array<FiltBiquad*, kNumEqBands>& bandsA,
                                   const std::array<FiltBiquad*, kNumEqBands>& bandsB);
    // The section's recursions in locals, and their state back.
    template <int Bands>
    auto recursions(const std::array<FiltBiquad*, kNumEqBands>& bands) const;
    template <class R>
    void keepRecursions(const R& r, const std::array<FiltBiquad*, kNumEqBands>& bands);
    // The EQ bands that are on, in order; returns how many.
    int eqBandsOn(std::array<FiltBiquad*, kNumEqBands>& bands);
    // process's steps before the oversampled section (returns its block)
    // and after it.
    float* processIn(float* in, float* out, int n);
    void processOut(float* out, int n);
    // processIn's and processOut's steps after the input DC high-pass and
    // before the output one, for processPair, which runs the two channels'
    // high-passes side by side.
    float* oversampleIn(float* out, int n);
    void decimateOut(float* out, int n);
    // processPair's DC high-passes with the fused up-sampling after the
    // first and the fused down-sampling before the second, piece by piece.
    static void highPassUpPair(PowerampTubeStages& a, float* inA, float* outA, PowerampTubeStages& b, float* inB,
                               float* outB, int n);
    static void downHighPassPair(PowerampTubeStages& a, float* outA, PowerampTubeStages& b, float* outB, int n);
    bool fused() const { return upFilter_.factor == factor_ && downFilter_.factor == factor_; }

    AudioUpDn upDown_;
    FiltAliasing upFilter_;
    FiltAliasing downFilter_;
    int factor_ = 4;
    int stageType_ = 0;
    float sampleRate_ = 44100.0f;
    float preGain_ = 1.0f;
    float preGainConst_ = 1.0f;
    float postGain_ = 1.0f;
    float postGainConst_ = 1.0f;
    float fixedBias_ = 0.0f;
    float dynamicBiasGain_ = 0.0f;
    float dynamicBiasAttack_ = 0.0f;
    float biasLimit_ = 0.25f;
    float preDcHz_ = 10.0f;
    float postDcHz_ = 10.0f;
    float postHighPassHz_ = 10.0f;
    float postLowPassHz_ = 10000.0f;
    // The bands' frequencies as given; their slots are designed at f / N.
    std::array<float, kNumEqBands> eqFreqHz_{100.0f, 100.0f, 100.0f, 100.0f};
    NonLinearRational singleEnded_;
    NonLinearPushPull pushPull_;
    AutoBuffer work_;
    int reservedBlock_ = 0;
    FiltOnePole preDc_;
    FiltOnePole postDc_;
    FiltOnePole postHighPass_;
    bool postHighPassOn_ = false;
    FiltOnePole postLowPass_;
    bool postLowPassOn_ = false;
    std::array<FilterSlot, kNumEqBands> eq_;
    FiltBiquad fixedLowPass_;

    AutoBuffer phaseBuffer_;
    NonLinearRational phaseCurve_;
    FiltBiquad phaseLowPass_;
    FiltOnePole phaseHighPass_;
    float phaseMix_ = 0.0f;
    float phaseLowPassHz_ = 10000.0f;

    bool detectorOn_ = false;
    float detectorPreGain_ = 1.0f;
    float detectorPreGainConst_ = 1.0f;
    float detectorEnvelope_ = 0.0f;
    float detectorAttackSeconds_ = 0.0f;
    float detectorReleaseSeconds_ = 0.2f;
    float detectorAttack_ = 1.0f;
    float detectorRelease_ = 0.0f;
    float detectorRatio_ = 2.0f;
    float detectorThreshold_ = 0.05f;
    float detectorThresholdDb_ = -26.0206f;
    float detectorKneeDb_ = 5.0f;
    float detectorUpperDb_ = -23.5206f;
    float detectorLowerDb_ = -28.5206f;
    AutoBuffer detectorGain_;
    AutoBuffer compensation_;
    float detectorGainDb_ = 0.0f;
    // The owner sets the range before the first block; until then the
    // detector adds nothing.
    float boostRange_ = 0.0f;
};
