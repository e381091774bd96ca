#pragma once

#include "Common/dynamics/Dynamics.h"
#include "Common/AutoBuffer.h"
#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/shapers/NonLinearRational.h"
#include "Common/resamplers/AudioUpDn.h"
#include "Common/filters/FiltAliasing.h"
#include "Common/filters/FiltAliasingFft.h"

#include <array>
#include <cstddef>

namespace preampstages {
struct StagePair;
}

// The classic preamp's chain of modelled tube gain stages: a DC high-pass,
// k-times oversampling, up to four rational waveshapers each followed by its
// own filters, decimation and a second DC high-pass. Around it: an input
// level detector whose gain reduction becomes a boost factor for the owner,
// per-stage noise expanders (algorithms 7 to 9) and algorithm 9's sub band.
// The ten entry points pick the waveshaper family the owner's amp type uses.
class PreampTubeStages {
public:
    static constexpr int kMaxStages = 4;
    static constexpr int kBands = 4;
    // EQ band type codes.
    enum EqType { kPeak, kLowShelf, kHighShelf, kLowPass, kHighPass };

    PreampTubeStages();

    void setSampleRate(float sr);
    void setUpSampleFactor(int k);
    // Makes room for blocks of up to the given samples (when preparing).
    void reserveBlock(int samples);
    float getSampleRate() const { return sampleRate; }
    int getTubeStagesNum() const { return tubeStagesNum; }
    // 0..4; nothing is recomputed.
    void setTubeStagesNum(int n) { tubeStagesNum = n; }
    void setPreDC(float hz);
    void setPostDC(float hz);
    void setNonLinearBypass(bool bypass) { nonLinearOn = !bypass; }
    void setDynamicDetectorOnOff(bool on) { detectorOn = on; }

    void setStageCurveInfo(int s, float upperLimit, float upperKnee, float lowerLimit, float lowerKnee, float sign);
    void setStageFixedBias(int s, float v);
    void setStageDynamicBiasGain(int s, float v);
    // A one-pole coefficient, not a time.
    void setStageDynamicBiasAttack(int s, float coef);
    void setStagePreGain(int s, float g);
    void setStagePreGainConst(int s, float g);
    void setStagePostGain(int s, float g);
    void setStagePostGainConst(int s, float g);
    void resetFixedBias();
    void resetDynamicBiasGain();

    void setStagePostHPF(int s, float hz, bool on);
    void setStagePostLPF(int s, float hz, bool on);
    // A type outside 0..4 stores the settings but keeps the band's design.
    void setStagePostEQ4(int s, int b, float gainDb, float hz, float q, int type, bool on);
    void resetStagePostFilters();

    void setNoiseExpd(int s, float thresDb, float ratio, float attackSec, float releaseSec, float kneeDb, bool on);
    void setNoiseExpd_onSampleRateChanged(int s);

    void InitDynamicDetector();
    void setDynamicDetectorCurve(float thresLinear, float kneeDb, float ratio);
    // Also sets the knee back to 5 dB.
    void setDynamicDetectorThres(float thresLinear);
    void setDynamicDetectorRatio(float r);
    void setDynamicDetectorGaindB(float db) { detectorGainDb = db; }
    void setDynamicDetectorBoostRange(float r) { detectorBoostRange = 4.0f * r; }
    void setDynamicDetectorAttackTime(float sec);
    void setDynamicDetectorReleaseTime(float sec);

    void setAlgo9_freq(float hz);
    void setAlgo9_atk(float ms);
    void setAlgo9_rls(float ms);
    void setAlgo9_subclip(float x);

    // Clears the stage waveshapers only; filters and envelopes keep their state.
    void reset();
    // Forgets every filter and FIR history and every envelope; settings stay.
    void clearHistory();
    void onSampleRateChanged();

    // n base-rate samples; out may equal in.
    void process(float* in, float* out, int n);
    // a.process(inA, outA, n) then b.process(inB, outB, n), output and state
    // bit for bit, with the two chains' stage filters side by side (two
    // channels of one preamp). Returns false, having run nothing, where the
    // two chains are not set up alike enough to pair.
    static bool processPair(PreampTubeStages& a, float* inA, float* outA, PreampTubeStages& b, float* inB,
                            float* outB, int n);
    void process_enhanced(float* in, float* out, int n);
    void process_enhanced2(float* in, float* out, int n);
    void process_algo_type_3(float* in, float* out, int n);
    void process_algo_type_4(float* in, float* out, int n);
    void process_algo_type_5(float* in, float* out, int n);
    void process_algo_type_6(float* in, float* out, int n);
    void process_algo_type_7(float* in, float* out, int n);
    void process_algo_type_8(float* in, float* out, int n);
    void process_algo_type_9(float* in, float* out, int n);

    // Multiplies by the boost of the last detector run.
    void dynamic_compensate_prcoess(float* in, float* out, int n);
    void DynamicDetector_estimate(float* x, int n);
    void noise_expd_process(int s, float* in, float* out, int n);

    // Detector state, for the owner's display and for tests.
    float getDetectorThresDb() const { return detectorThresDb; }
    float getDetectorKnee() const { return detectorKnee; }
    float getDetectorRatio() const { return detectorRatio; }
    float getDetectorGainDb() const { return detectorGainDb; }
    float getDetectorAttackCoef() const { return detectorAttackCoef; }
    float getDetectorReleaseCoef() const { return detectorReleaseCoef; }
    const AutoBuffer& getDetectorBoost() const { return detectorBoost; }
    const NonLinearRational& getStage(int s) const { return stage[static_cast<std::size_t>(s)]; }
    const NonLinearRational& getSubClip() const { return subClip; }

private:
    enum class Shaper { Plain, DynamicCoef, SecondOrder };

    // The frame shared by every entry point.
    // body(s, w, m) runs stage s and returns whether it has decimated into
    // out itself.
    template <class StageBody>
    void runChain(float* in, float* out, int n, bool detect, bool subBand, StageBody&& body);
    // runChain's steps between the input and output DC high-passes: before
    // the stages, on the high-passed block in out (returns the oversampled
    // block), and after them.
    float* chainIn(float* out, int n, bool detect, bool subBand);
    void chainOut(float* out, int n, bool decimated, bool subBand);
    // processPair's input DC high-pass with the fused up-sampling after it
    // (chainIn's work there), piece by piece.
    static void highPassUpPair(PreampTubeStages& a, float* inA, float* outA, PreampTubeStages& b, float* inB,
                               float* outB, int n);
    // runStageFilters(s, ..., true, false, kKneeShaping) of two chains, side
    // by side; false, having run nothing, where their filters differ in kind.
    static bool runStageFiltersPair(PreampTubeStages& a, PreampTubeStages& b, int s, float* xa, float* xb, int m);
    // runStageFiltersPair of stages s and s + 1 with stage s's anti-alias
    // FIR between them (stageFir(s) of each chain), in one pipeline; false,
    // having run nothing, where they do not fit it.
    static bool runTwoStagesPair(PreampTubeStages& a, PreampTubeStages& b, int s, float* xa, float* xb, int m);
    // Stage s's filters of the two chains as a pair (false where they differ
    // in kind), and their state back.
    static bool pairStage(PreampTubeStages& a, PreampTubeStages& b, int s, preampstages::StagePair& pair);
    static void keepStage(PreampTubeStages& a, PreampTubeStages& b, int s, const preampstages::StagePair& pair);
    // Low-pass, high-pass and EQ bands after stage s, then the 22 kHz
    // low-pass or the noise expander, in place over m oversampled samples.
    // With shapedAlgorithm 0 (process's knee) or 3 to 8 (a separable staged
    // clipper), the stage's waveshaper runs too, ahead of the filters.
    static constexpr int kNoShaping = -1, kKneeShaping = 0;
    void runStageFilters(int s, float* x, int m, bool lowPass22k, bool noiseExpander,
                         int shapedAlgorithm = kNoShaping);
    void runStagedShaper(int algorithm, int s, float* x, int m);
    // Stage s's anti-alias FIR over m oversampled samples in place; for the
    // last stage, when the previous block let it, the FIR and the
    // decimator's as one filter straight into the n outputs (returns true).
    bool stageFir(int s, float* w, int m, float* out, int n);
    bool composable(int s) const;
    // Stage s's anti-alias FIR over m oversampled samples in place, in direct
    // form or, where the stage has a convolver, through it.
    void runStageFir(int s, float* w, int m);
    // Base rates from which the stage FIRs run through FFT convolution: there
    // they are long enough for it to pay.
    static constexpr float kFftStageRate = 96000.0f;
    // The composed filter's held inputs slide over this many times their own
    // length before they move back to the front.
    static constexpr int kHeldSpan = 8;
    // The part of onSampleRateChanged the factor decides.
    void loadFactor();
    // Brings the decimator's history up to date after composed blocks.
    void settleDownHistory();
    void processStandard(Shaper shaper, float* in, float* out, int n);
    void processStaged(int algorithm, bool noiseExpanders, bool subBand, float* in, float* out, int n);
    void applyTilt(float* x, int m);
    void splitSubBandInput(float* x, int n);
    void subBandOutput(float* x, int n);
    void designStageEQ(int s, int b);
    void designNoiseSplitters(int s);
    // The detector's gain law, from its fields.
    void updateDetectorLaw();
    // The gain law of stage s's noise expander, from its fields.
    dynamics::GainComputer<dynamics::GainLaw::DownwardExpander> noiseExpanderLaw(int s) const;
    float oversampledRate() const { return sampleRate * static_cast<float>(upSampleFactor); }

    AudioUpDn upDn;
    FiltAliasing aliasUp, aliasDown;
    std::array<FiltAliasing, kMaxStages> aliasStage;
    // What one oversampling factor loads beside the FIRs' tables: the
    // convolvers of the stage FIRs and the decimator's (at kFftStageRate and
    // above the stage FIRs run through FFT convolution, and so does the
    // decimator's in blocks that do not compose it with the last stage's),
    // and the composed filter. Made for both factors a type can ask for (4
    // and 8) when the chain is prepared, so a type change only picks one and
    // allocates nothing.
    struct FactorFilters {
        int factor = 0; // the factor they were made for (0: none yet)
        std::array<FiltAliasingFft, kMaxStages> stageFft;
        FiltAliasingFft downFft;
        // The last stage's FIR and the decimator's convolved, reversed, and
        // at kFftStageRate and above in order for their FFT convolution.
        AutoBuffer composedReversed, composedTaps;
        int composedLength = 0;
        FiltAliasingFftDecimator composedFft;
    };
    static constexpr std::array<int, 2> kPreparedFactors{8, 4};
    // Builds what the current factor loads into f (allocates).
    void buildFactorFilters(FactorFilters& f);
    std::array<FactorFilters, kPreparedFactors.size()> factorFilters;
    FactorFilters* filters = &factorFilters[1];
    bool stageFft = false;
    // The last stage's FIR and the decimator composed (filters->composed...):
    // the stage's last composedLength - 1 inputs, which stage they
    // belong to (-1: none; they are valid only while the decimator's history
    // is that stage's FIR output), and whether the decimator's own history
    // still has to be computed from them.
    //
    // The inputs sit at heldAt in composedInput, a window that slides on by
    // each composed block and moves back to the front only when it reaches
    // the end, so that a short block copies in its own inputs alone, not the
    // whole history before them. A composed block leaves its stage FIR's
    // history owed (historyOwed, -1: none): it is the newest inputs, copied
    // into the FIR only before another block runs or changes it.
    AutoBuffer composedInput, composedWork;
    int heldLead = 0; // floats before the window's front (vdsp::alignedLead)
    int heldAt = 0;
    int historyOwed = -1;
    float* held() { return composedInput.data + heldLead + heldAt; }
    int heldRoom() const { return composedInput.size - heldLead; }
    // Fills in the stage FIR's history owed by the composed blocks.
    void settleStageHistory();
    int composedStage = -1;
    int composeNext = -1;
    // Blocks too short to fill composedInput alone fill it over several:
    // the stage whose inputs it gathers (-1: none; valid only right after a
    // plain block that gathered them), how many of its newest entries are
    // that stage's inputs, and the stage this block gathers for.
    int gatherStage = -1;
    int gathered = 0;
    int gatherNext = -1;
    bool downHistoryStale = false;
    int upSampleFactor = 4;
    float sampleRate = 44100.0f;
    std::array<float, kMaxStages> stagePreGain{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kMaxStages> stagePreGainConst{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kMaxStages> stagePostGain{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kMaxStages> stagePostGainConst{1.0f, 1.0f, 1.0f, 1.0f};
    float preDCFreq = 10.0f, postDCFreq = 10.0f;
    std::array<float, kMaxStages> stagePostHPFFreq{10.0f, 10.0f, 10.0f, 10.0f};
    std::array<float, kMaxStages> stagePostLPFFreq{10000.0f, 10000.0f, 10000.0f, 10000.0f};
    std::array<std::array<float, kBands>, kMaxStages> eqGain{}, eqFreq{}, eqQ{};
    std::array<std::array<int, kBands>, kMaxStages> eqType{};
    std::array<NonLinearRational, kMaxStages> stage;
    AutoBuffer work;
    int reservedBlock = 0;
    std::array<AutoBuffer, kMaxStages> stageEnvelope;
    FiltBiquad tiltSplitHigh, tiltSplitLow;
    AutoBuffer tiltLow, tiltMid, tiltHigh, tiltDrive;
    FiltOnePole preDC, postDC;
    std::array<bool, kMaxStages> stagePostHPFOn{};
    std::array<FiltOnePole, kMaxStages> stagePostHPF;
    std::array<bool, kMaxStages> stagePostLPFOn{};
    std::array<FiltOnePole, kMaxStages> stagePostLPF;
    std::array<std::array<bool, kBands>, kMaxStages> eqOn{};
    std::array<std::array<FiltBiquad, kBands>, kMaxStages> eq;
    std::array<FiltBiquad, kMaxStages> stageLP22k;
    bool nonLinearOn = true;
    int tubeStagesNum = 2;

    bool detectorOn = false;
    float detectorEnv = 0.0f;
    float detectorAttackTime = 0.0f, detectorReleaseTime = 0.2f;
    float detectorAttackCoef = 1.0f, detectorReleaseCoef = 0.0f;
    float detectorRatio = 2.0f;
    float detectorThresLinear = 0.0625f;
    float detectorThresDb = 0.0f;
    float detectorKnee = 5.0f;
    float detectorKneeHigh = 0.0f, detectorKneeLow = 0.0f;
    dynamics::GainComputer<dynamics::GainLaw::Compressor> detectorLaw; // of the fields above
    AutoBuffer detectorGainReduction;
    AutoBuffer detectorBoost;
    float detectorGainDb = 0.0f;
    float detectorBoostRange = 0.0f;

    std::array<bool, kMaxStages> noiseExpdOn{};
    std::array<float, kMaxStages> noiseExpdEnv{};
    std::array<float, kMaxStages> noiseExpdAttack{0.003f, 0.003f, 0.003f, 0.003f};
    std::array<float, kMaxStages> noiseExpdRelease{0.015f, 0.015f, 0.015f, 0.015f};
    std::array<float, kMaxStages> noiseExpdAttackCoef{}, noiseExpdReleaseCoef{};
    std::array<float, kMaxStages> noiseExpdRatio{1.5f, 1.5f, 1.5f, 1.5f};
    std::array<float, kMaxStages> noiseExpdThres{0.01f, 0.01f, 0.01f, 0.01f};
    std::array<float, kMaxStages> noiseExpdKnee{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<float, kMaxStages> noiseExpdKneeHigh{0.51f, 0.51f, 0.51f, 0.51f};
    std::array<float, kMaxStages> noiseExpdKneeLow{-0.49f, -0.49f, -0.49f, -0.49f};
    std::array<dynamics::GainComputer<dynamics::GainLaw::DownwardExpander>, kMaxStages> noiseExpdLaw;
    std::array<FiltBiquad, kMaxStages> noiseSplitLow, noiseSplitHigh;
    std::array<AutoBuffer, kMaxStages> noiseLow, noiseMid, noiseHigh, noiseIn;

    FiltBiquad subInSplitLow, subInSplitHigh;
    FiltBiquad subOutSplitLow, subOutSplitHigh;
    AutoBuffer subLow, subMid, subHigh, subIn;
    NonLinearRational subClip;

};
