#pragma once

#include "Amp/PreampGainKnob.h"
#include "Amp/PreampMultiBand.h"
#include "Amp/PreampTubeStages.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/FxCommon.h"
#include "Common/FxFrame.h"
#include "Common/PairedFx.h"

#include <array>
#include <memory>
#include <mutex>
#include <string>

// The classic preamp's parameters.
struct PreampParams {
    enum Param {
        kTopology,           // 0..3 as k / 1000: single, dual parallel, dual series, tweed
        kTubeStageType,      // 0..87 as k / 1000
        kKnobAType,          // voicing 0..85 as k / 1000
        kKnobAGain,          // 0..1
        kKnobBType,          // voicing 0..85 as k / 1000
        kKnobBGain,          // 0..1
        kCompanionType,      // 0..87 as k / 1000; 9 turns on the tweed tone voicings
        kCompanionGain,      // 0..1
        kPreGain,            // 0..1 -> -60..+60 dB
        kPostGain,           // 0..1 -> -60..+60 dB
        kAlgorithm,          // 0..9, plain number
        kCleanPreGain,       // dB
        kCleanPostGain,      // dB
        kTubeCurvePair,      // 0..10 as k / 1000
        kPreDCCut,           // Hz, at least 5
        kPostDCCut,          // Hz, at least 5
        kSpare16,
        kSpare17,
        kDynamicBiasGain,    // last stage of chain A
        kFixedBias,          // last stage of chain A
        kLowCrossover,       // Hz, 30..20000
        kHighCrossover,      // Hz, 30..20000
        kLowExpdThres,       // dB
        kLowExpdRatio,
        kLowCompThres,       // dB
        kLowCompLevel,       // 0..4 as k / 1000
        kMidCompThres,       // dB
        kMidCompLevel,       // 0..4 as k / 1000
        kMidExpdThres,       // dB
        kMidExpdRatio,       // at least 1
        kSpare30,
        kSpare31,
        kSpare32,
        kSpare33,
        kSpare34,
        kDynamicEnhance,     // on above 0.5
        kDynamicEnhanceMax,  // dB of detector gain at full knob A
        kDynamicEnhanceRange,
        kTight,              // 0..1
        kNumParams
    };
};

// The preamp's whole sound: its settings, filters, chains and their
// histories. tarnOnePreamp plays one and keeps a second, prepared alike, to
// build a type change in.
class PreampVoicing : public FxFrame, public PreampParams {
public:
    PreampVoicing();

    using FxFrame::getParameterText;
    // The stored values read as the voicing is set (type names, decibels,
    // hertz, levels).
    std::wstring getParameterText(int index) override;
    void reset() override;
    void onSampleRateChanged() override;

    void setTubeStageType(int type);
    void updateTubeCurvePair();
    void updateMultiCompStg();
    void clarity_comp_process(float* in, float* out, int n);

    int getTubeStageType() const { return tubeStageType; }
    int getOverSampling() const { return overSampling; }
    int getAlgorithmType() const { return algorithmType; }
    float getMainTweedWeight() const { return tweedMain; }
    float getSecondTweedWeight() const { return tweedSecond; }
    const PreampTubeStages& getChainA() const { return chainA; }
    const PreampTubeStages& getChainB() const { return chainB; }
    const PreampMultiBand& getMultiBand() const { return multiBand; }

    void processBlock(float* x, float* y, int n);
    // Two instances' blocks (two channels), their tube chains side by side
    // where they can.
    static void processBlockPair(PreampVoicing& a, float* xA, float* yA, PreampVoicing& b, float* xB, float* yB,
                                 int n);

private:
    void applyParameter(int index, float value) override;
    // The single knob's steps around the tube chain, and the dynamics stage
    // that ends every block.
    void singleKnobIn(float* x, float* b1, int n);
    void singleKnobOut(float* b1, int n);
    void finishBlock(float* b1, float* y, int n);
    void runChainA(float* b, int n, bool dual);
    void runClarityPath(float* b, int n);

    int topology = 0;
    int overSampling = 4;
    PreampGainKnob knobA, knobB, knobC, knobD, knobE, knobF;
    float tweedMain = 0.0f, tweedSecond = 0.0f;
    AutoBuffer scratch1, scratch2;
    int tubeStageType = 0;
    int companionType = 0;
    PreampTubeStages chainA;
    float knobAPostGain = 1.0f, knobBPostGain = 1.0f;
    PreampMultiBand multiBand;
    float preGainDb = 0.0f, postGainDb = 0.0f, preGain = 1.0f, postGain = 1.0f;

    int lowCompLevel = 0;
    float lowCompThres = -34.0f, lowCompRatio = 1.5f, lowCompAttack = 0.01f, lowCompRelease = 0.1f;
    float lowCompKnee = 34.0f, lowCompMakeupDb = 2.0f;
    float lowExpdThres = -45.0f, lowExpdRatio = 1.45f, lowExpdAttack = 0.0f, lowExpdRelease = 0.03f;
    float lowExpdKnee = 20.0f;
    int midCompLevel = 0;
    float midCompThres = -22.5f, midCompRatio = 1.5f, midCompAttack = 0.003f, midCompRelease = 0.03f;
    float midCompKnee = 22.5f, midCompMakeupDb = 1.0f;
    float midExpdThres = -60.0f, midExpdRatio = 1.5f, midExpdAttack = 0.003f, midExpdRelease = 0.015f;
    float midExpdKnee = 60.0f;

    float preDCCut = 40.0f, postDCCut = 40.0f;
    int tubeCurvePair = 4;
    float dynamicBiasGain = -0.1f, fixedBias = 0.0f;
    float lowCrossover = 100.0f, highCrossover = 8000.0f;
    int spareInt = 0;
    std::array<float, 4> spareFloats{};

    // The clarity path's fixed compressor: 10:1 above -30 dB, +15 dB make-up.
    float clarityEnv = 0.0f;
    float clarityAttackTime = 0.00005f, clarityReleaseTime = 0.6f;
    float clarityAttackCoef = 1.0f, clarityReleaseCoef = 0.0f;
    float clarityRatio = 10.0f, clarityThres = -30.0f, clarityMakeup = 5.6234f;
    float clarityKnee = 7.5f, clarityKneeLow = -33.75f, clarityKneeHigh = -26.25f;
    dynamics::GainComputer<dynamics::GainLaw::Compressor> clarityLaw; // of the fields above

    float cleanPreGainDb = 0.0f, cleanPreGain = 1.0f, cleanPostGainDb = -6.0f, cleanPostGain = 0.5f;
    FiltBiquad clarityLowPass;
    AutoBuffer scratch3, scratch4;
    PreampTubeStages chainB;

    bool dynamicEnhanceOn = false;
    float dynamicEnhanceMaxDb = 9.0f, dynamicEnhanceDb = 0.0f, dynamicEnhanceThres = 0.0625f;
    FiltBiquad tightPeak, tightShelf;
    int algorithmType = 0;
};

// The classic parametric amp's preamp ("Amp.Preamp"), mono: gain-knob
// voicings shape and drive the guitar, an oversampled tube-stage chain
// distorts it and a three-band dynamics stage controls the result. The dual
// topologies mix back a clean "clarity" path. Parameter 1 selects one of 88
// tube-stage types, which loads the chain and sets parameters 10 to 38.
class tarnOnePreamp : public FxCommon, public DravikLib::PairedFx, public PreampParams {
public:
    tarnOnePreamp();

    int getNumParameters() override { return kNumParams; }
    void setParameter(int index, float value) override { voicing->setParameter(index, value); }
    float getParameter(int index) override { return voicing->getParameter(index); }
    std::wstring getParameterText(int index) override { return voicing->getParameterText(index); }
    std::wstring getParameterText(int index, float value) override { return voicing->getParameterText(index, value); }
    TypeAndValueList getParameterTypeAndValueList(int index) override
    {
        return voicing->getParameterTypeAndValueList(index);
    }
    void reset() override { voicing->reset(); }
    void process(float** in, float** out, int numSamples) override;
    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override;
    void onSampleRateChanged() override;

    // A type change, the costly one, is built off the wrapper's lock in the
    // spare voicing from this one's settings, and put in place by one
    // pointer swap; the voicing it replaces becomes the spare again, once
    // the caller has let go of the lock. The new type starts from silence,
    // as a preamp just loaded does.
    std::unique_ptr<Staged> stageParameter(int index, float value) override;
    bool installStaged(std::unique_ptr<Staged>& staged) override;

    int getTubeStageType() const { return voicing->getTubeStageType(); }
    int getOverSampling() const { return voicing->getOverSampling(); }
    int getAlgorithmType() const { return voicing->getAlgorithmType(); }
    float getMainTweedWeight() const { return voicing->getMainTweedWeight(); }
    float getSecondTweedWeight() const { return voicing->getSecondTweedWeight(); }
    const PreampTubeStages& getChainA() const { return voicing->getChainA(); }
    const PreampTubeStages& getChainB() const { return voicing->getChainB(); }
    const PreampMultiBand& getMultiBand() const { return voicing->getMultiBand(); }
    void clarity_comp_process(float* in, float* out, int n) { voicing->clarity_comp_process(in, out, n); }

private:
    struct StagedVoicing;
    // Takes the spare (null while another change holds it) and gives it
    // back.
    std::unique_ptr<PreampVoicing> takeSpare();
    void returnSpare(std::unique_ptr<PreampVoicing> v);

    std::unique_ptr<PreampVoicing> voicing;
    // Touched only by the threads that change settings, under spareMutex
    // (never the audio thread's lock).
    std::mutex spareMutex;
    std::unique_ptr<PreampVoicing> spare;
    // What both voicings were last prepared for.
    float preparedRate = 44100.0f;
    int preparedBlock = 0;
};
