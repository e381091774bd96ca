/*
 * Runs audio through a chain of oversampled tube stages: DC high-pass, up-sampling, then per stage
 * a clipper and its filters, then decimation and a second DC high-pass. The standard chains also
 * run an anti-alias FIR after each stage, and the last stage's FIR can be merged with the
 * decimator's into one filter. That merge spans blocks: stageFir leaves its plan in composeNext
 * and gatherNext, chainOut turns it into composedStage and gatherStage, and the two settle methods
 * repay FIR histories that were skipped. Setters store their values in plain units so that
 * onSampleRateChanged can redesign everything after a change of rate or factor. Two channels with
 * matching settings can run side by side through processPair, which refuses and changes nothing
 * when they do not match.
 */
#include "Amp/PreampTubeStages.h"

#include "Common/dynamics/Dynamics.h"
#include "Amp/PreampHistory.h"
#include "Amp/PreampTubeStagesLanes.h"
#include "Common/DspMath.h"
#include "Common/filters/FilterSeries.h"
#include "Common/filters/LanePairs.h"
#include "Common/LibCommon.h"
#include "platform/VectorDispatch.h"
#include "platform/vdsp/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <tuple>
#include <vector>

using namespace dynamics;
using namespace preampstages;
using lanepairs::Pair;
using lanepairs::pairOf;

namespace {

using StagedFunction = void (NonLinearRational::*)(const float*, float*, int);

// The 1st, 2nd and 3rd stage clippers of algorithms 3 to 8.
constexpr StagedFunction kStagedFunctions[6][3] = {
    {&NonLinearRational::process_tessar_ds_1st_stage_algo3, &NonLinearRational::process_tessar_ds_2nd_stage_algo3,
     &NonLinearRational::process_tessar_ds_3rd_stage_algo3},
    {&NonLinearRational::process_tessar_ds_1st_stage_algo4, &NonLinearRational::process_tessar_ds_2nd_stage_algo4,
     &NonLinearRational::process_tessar_ds_3rd_stage_algo4},
    {&NonLinearRational::process_tessar_ds_1st_stage_algo5, &NonLinearRational::process_tessar_ds_2nd_stage_algo5,
     &NonLinearRational::process_tessar_ds_3rd_stage_algo5},
    {&NonLinearRational::process_tessar_ds_1st_stage_algo6, &NonLinearRational::process_tessar_ds_2nd_stage_algo6,
     &NonLinearRational::process_tessar_ds_3rd_stage_algo6},
    {&NonLinearRational::process_tessar_ds_1st_stage_algo7, &NonLinearRational::process_tessar_ds_2nd_stage_algo7,
     &NonLinearRational::process_tessar_ds_3rd_stage_algo7},
    {&NonLinearRational::process_tessar_ds_1st_stage_algo8, &NonLinearRational::process_tessar_ds_2nd_stage_algo8,
     &NonLinearRational::process_tessar_ds_3rd_stage_algo8},
};

// Splits x into low (below lowHz), mid and high (above highHz) with two
// low-passes, run in series sample by sample; the three bands add up to x.
void splitThreeBands(FiltBiquad& splitHigh, FiltBiquad& splitLow, float* x, float* low, float* mid, float* high,
                     int n)
{
    // Samplers are copies of the filters' coefficients and state, so the loop works on locals and
    // the state has to be handed back afterwards. low[i] is written before x[i] is read again for
    // the high band, so low must be another buffer than x.
    FiltBiquad::Sampler h = splitHigh.sampler(), l = splitLow.sampler();
    for (int i = 0; i < n; ++i) {
        const float m = h.step(x[i]);
        const float b = l.step(m);
        low[i] = b;
        high[i] = x[i] - m;
        mid[i] = m - b;
    }
    splitHigh.keepState(h);
    splitLow.keepState(l);
}

} // namespace

// Brings every stage to a neutral setting. The steps that store frequencies, times and curves come
// before onSampleRateChanged, which designs the filters for the current rate and factor from those
// stored values and also loads the FIRs.
PreampTubeStages::PreampTubeStages()
{
    for (NonLinearRational& shaper : stage) {
        shaper.setCurveInfo(0.5f, 0.4f, -0.5f, -0.4f, 1.0f);
        shaper.setFixedBias(0.0f);
        shaper.setDynamicBiasGain(0.0f);
        shaper.setPreGain(1.0f);
        shaper.setPreGainConst(1.0f);
        shaper.setPostGain(1.0f);
        shaper.setPostGainConst(1.0f);
    }
    for (int s = 0; s < kMaxStages; ++s)
        noiseExpdLaw[static_cast<size_t>(s)] = noiseExpanderLaw(s);
    // The rate in LibCommon is shared, not a member, so it is set to this object's rate before the
    // designs that follow.
    LibCommon::sampleRate = sampleRate;
    resetStagePostFilters();
    InitDynamicDetector();
    // The same curve that setAlgo9_subclip(0) gives: limits at 1 and -1, knees at 0.9 and -0.9.
    subClip.setCurveInfo(1.0f, 0.9f, -1.0f, -0.9f, 1.0f);
    subClip.setFixedBias(0.0f);
    subClip.setDynamicBiasGain(0.0f);
    onSampleRateChanged();
}

void PreampTubeStages::setSampleRate(float sr)
{
    sampleRate = sr;
    // Every factor a type can ask for is loaded once here, the largest
    // first, so that each one's filters are made and every buffer has room
    // for the longest: a later change of factor allocates nothing.
    const int factor = upSampleFactor;
    // Marks each slot as empty. Their taps belong to the old rate, and loadFactor rebuilds a slot
    // only when its factor differs from the one asked for, so without this the old filters would
    // stay in use.
    for (FactorFilters& f : factorFilters)
        f.factor = 0;
    for (int k : kPreparedFactors) {
        upSampleFactor = k;
        onSampleRateChanged();
    }
    // Back to the caller's factor. The extra pass points filters at its slot again and redesigns
    // whatever depends on the factor, since the loop left both at the last prepared one.
    upSampleFactor = factor;
    onSampleRateChanged();
}

// Needs filters to be set, so it runs after loadFactor. With 512 samples, a factor of 4 and a
// composed filter of 129 taps, m is 512 * 4 + 129 = 2177, enough for the 128 past inputs and 2048
// new ones that stageFir lays out in composedWork.
void PreampTubeStages::reserveBlock(int samples)
{
    // Remembered so that onSampleRateChanged can reserve again when another factor makes the
    // oversampled block longer.
    reservedBlock = samples;
    // Every block buffer at the oversampled length, the composed filter's
    // history in front where it needs it.
    const int m = samples * upSampleFactor + std::max(filters->composedLength, 0);
    for (AutoBuffer* b : {&work, &tiltDrive, &tiltLow, &tiltMid, &tiltHigh, &composedWork, &detectorGainReduction,
                          &detectorBoost, &subLow, &subMid, &subHigh, &subIn})
        b->reserve(m);
    for (int s = 0; s < kMaxStages; ++s) {
        const auto i = static_cast<size_t>(s);
        for (AutoBuffer* b : {&stageEnvelope[i], &noiseLow[i], &noiseMid[i], &noiseHigh[i], &noiseIn[i]})
            b->reserve(m);
        aliasStage[i].reserveBlock(samples);
    }
    aliasUp.reserveBlock(samples);
    aliasDown.reserveBlock(samples);
}

// A full redesign, since the filters inside the chain are tuned relative to the factor. It also
// drops the held inputs, so the first block afterwards runs the last stage's FIR and the decimator
// separately.
void PreampTubeStages::setUpSampleFactor(int k)
{
    upSampleFactor = k;
    onSampleRateChanged();
}

// Runs before the up-sampling, so its frequency is not divided by the factor as those of the stage
// filters are. The value is kept for the redesign in onSampleRateChanged.
void PreampTubeStages::setPreDC(float hz)
{
    preDCFreq = hz;
    preDC.setHPF(hz, sampleRate);
}

void PreampTubeStages::setPostDC(float hz)
{
    postDCFreq = hz;
    postDC.setHPF(hz, sampleRate);
}

void PreampTubeStages::setStageCurveInfo(int s, float upperLimit, float upperKnee, float lowerLimit, float lowerKnee,
                                         float sign)
{
    stage[static_cast<size_t>(s)].setCurveInfo(upperLimit, upperKnee, lowerLimit, lowerKnee, sign);
}

void PreampTubeStages::setStageFixedBias(int s, float v)
{
    stage[static_cast<size_t>(s)].setFixedBias(v);
}

void PreampTubeStages::setStageDynamicBiasGain(int s, float v)
{
    stage[static_cast<size_t>(s)].setDynamicBiasGain(v);
}

// onSampleRateChanged writes its own 1 ms coefficient over this one, so a different value has to
// be set again after a change of rate or factor.
void PreampTubeStages::setStageDynamicBiasAttack(int s, float coef)
{
    stage[static_cast<size_t>(s)].setDynamicBiasAttack(coef);
}

// The four gain setters keep a copy beside the shaper's own value, because
// DynamicDetector_estimate multiplies the copies to learn the gain of the whole chain. A gain set
// on the shaper alone would not reach the detector.
void PreampTubeStages::setStagePreGain(int s, float g)
{
    stagePreGain[static_cast<size_t>(s)] = g;
    stage[static_cast<size_t>(s)].setPreGain(g);
}

void PreampTubeStages::setStagePreGainConst(int s, float g)
{
    stagePreGainConst[static_cast<size_t>(s)] = g;
    stage[static_cast<size_t>(s)].setPreGainConst(g);
}

void PreampTubeStages::setStagePostGain(int s, float g)
{
    stagePostGain[static_cast<size_t>(s)] = g;
    stage[static_cast<size_t>(s)].setPostGain(g);
}

void PreampTubeStages::setStagePostGainConst(int s, float g)
{
    stagePostGainConst[static_cast<size_t>(s)] = g;
    stage[static_cast<size_t>(s)].setPostGainConst(g);
}

void PreampTubeStages::resetFixedBias()
{
    for (NonLinearRational& shaper : stage)
        shaper.setFixedBias(0.0f);
}

void PreampTubeStages::resetDynamicBiasGain()
{
    for (NonLinearRational& shaper : stage)
        shaper.setDynamicBiasGain(0.0f);
}

// The filter runs on oversampled data but is designed for the base rate, so its frequency is
// divided by the factor instead. At a factor of 4, 8000 Hz is designed as 2000 Hz at 44100, the
// same fraction of the rate as 8000 Hz at 176400.
void PreampTubeStages::setStagePostHPF(int s, float hz, bool on)
{
    const auto i = static_cast<size_t>(s);
    // Stored undivided, so that a later change of factor scales from the real frequency and not
    // from an already scaled one.
    stagePostHPFFreq[i] = hz;
    stagePostHPF[i].setHPF(hz / static_cast<float>(upSampleFactor), sampleRate);
    stagePostHPFOn[i] = on;
}

void PreampTubeStages::setStagePostLPF(int s, float hz, bool on)
{
    const auto i = static_cast<size_t>(s);
    stagePostLPFFreq[i] = hz;
    stagePostLPF[i].setLPF(hz / static_cast<float>(upSampleFactor), sampleRate);
    stagePostLPFOn[i] = on;
}

// Designs one band from its stored settings, with the frequency scaled as in setStagePostHPF. Both
// a new setting and a change of rate or factor come through here, so the two cannot drift apart.
void PreampTubeStages::designStageEQ(int s, int b)
{
    const auto i = static_cast<size_t>(s), j = static_cast<size_t>(b);
    const float gain = eqGain[i][j], hz = eqFreq[i][j] / static_cast<float>(upSampleFactor), q = eqQ[i][j];
    FiltBiquad& f = eq[i][j];
    switch (eqType[i][j]) {
    case kPeak: f.setPK(gain, hz, q, sampleRate); break;
    case kLowShelf: f.setLS(gain, hz, q, sampleRate); break;
    case kHighShelf: f.setHS(gain, hz, q, sampleRate); break;
    case kLowPass: f.setLP(gain, hz, q, sampleRate); break;
    case kHighPass: f.setHP(gain, hz, q, sampleRate); break;
    // An unknown type leaves the band's previous design in place.
    default: break;
    }
}

// The settings are stored first because designStageEQ reads them from the arrays. A band that is
// off is designed too, so that switching it on needs nothing but the flag.
void PreampTubeStages::setStagePostEQ4(int s, int b, float gainDb, float hz, float q, int type, bool on)
{
    const auto i = static_cast<size_t>(s), j = static_cast<size_t>(b);
    eqGain[i][j] = gainDb;
    eqFreq[i][j] = hz;
    eqQ[i][j] = q;
    eqType[i][j] = type;
    designStageEQ(s, b);
    eqOn[i][j] = on;
}

// Puts the high-pass, the low-pass and the EQ bands of each stage back to their defaults, switched
// off. The 22 kHz low-pass and the noise expanders are left as they are.
void PreampTubeStages::resetStagePostFilters()
{
    for (int s = 0; s < kMaxStages; ++s) {
        setStagePostHPF(s, 10.0f, false);
        setStagePostLPF(s, 10000.0f, false);
        for (int b = 0; b < kBands; ++b)
            setStagePostEQ4(s, b, 0.0f, 100.0f, 0.7f, kPeak, false);
    }
}

// The two low-passes cut at 100 Hz and 8000 Hz, scaled by the factor because they run inside the
// chain. What lies between them is the band the expander follows and turns down.
void PreampTubeStages::designNoiseSplitters(int s)
{
    const auto i = static_cast<size_t>(s);
    const float k = static_cast<float>(upSampleFactor);
    noiseSplitLow[i].setLP(0.0f, 100.0f / k, 0.7f, sampleRate);
    noiseSplitHigh[i].setLP(0.0f, 8000.0f / k, 0.7f, sampleRate);
}

// Sets up one stage's expander whole. Each call also restarts the envelope from zero, even when
// one value alone has changed.
void PreampTubeStages::setNoiseExpd(int s, float thresDb, float ratio, float attackSec, float releaseSec,
                                    float kneeDb, bool on)
{
    const auto i = static_cast<size_t>(s);
    noiseExpdOn[i] = on;
    noiseExpdEnv[i] = 0.0f;
    noiseExpdAttack[i] = attackSec;
    noiseExpdRelease[i] = releaseSec;
    // The expander steps once per oversampled sample, so its times are turned into coefficients at
    // the oversampled rate. The detector's, which steps at the base rate, use sampleRate.
    noiseExpdAttackCoef[i] = onePoleCoefficient(attackSec, oversampledRate());
    noiseExpdReleaseCoef[i] = onePoleCoefficient(releaseSec, oversampledRate());
    noiseExpdRatio[i] = ratio;
    noiseExpdThres[i] = thresDb;
    noiseExpdKnee[i] = kneeDb;
    // The knee lies evenly about the threshold: -60 dB with a knee of 6 dB gives edges at -57 and
    // -63 dB.
    noiseExpdKneeHigh[i] = thresDb + kneeDb * 0.5f;
    noiseExpdKneeLow[i] = thresDb - kneeDb * 0.5f;
    // Built after the fields above, as noiseExpanderLaw reads them. The processing loops use this
    // copy and not the fields.
    noiseExpdLaw[i] = noiseExpanderLaw(s);
    designNoiseSplitters(s);
}

GainComputer<GainLaw::DownwardExpander> PreampTubeStages::noiseExpanderLaw(int s) const
{
    const auto i = static_cast<size_t>(s);
    return {noiseExpdThres[i], noiseExpdRatio[i], noiseExpdKnee[i], noiseExpdKneeLow[i], noiseExpdKneeHigh[i]};
}

// Renews only what depends on the rate: the two coefficients and the splitters. The threshold,
// ratio and knee are plain levels, so the law stays, and the envelope runs on.
void PreampTubeStages::setNoiseExpd_onSampleRateChanged(int s)
{
    const auto i = static_cast<size_t>(s);
    noiseExpdAttackCoef[i] = onePoleCoefficient(noiseExpdAttack[i], oversampledRate());
    noiseExpdReleaseCoef[i] = onePoleCoefficient(noiseExpdRelease[i], oversampledRate());
    designNoiseSplitters(s);
}

// With a boost range of 0 the detector computes a boost of exactly 1 for each sample, so it has no
// effect on the level until a range is set.
void PreampTubeStages::InitDynamicDetector()
{
    detectorEnv = 0.0f;
    setDynamicDetectorAttackTime(0.0f);
    setDynamicDetectorReleaseTime(0.2f);
    // Set before the threshold, because setDynamicDetectorThres passes the stored ratio on to the
    // curve.
    detectorRatio = 2.0f;
    setDynamicDetectorThres(0.0625f);
    detectorGainDb = 0.0f;
    detectorBoostRange = 0.0f;
}

// Keeps the threshold both linear and in dB: the linear one feeds the next redesign, the dB one
// the law. A threshold of -24 dB with a knee of 5 dB puts the knee's edges at -21.5 and -26.5 dB.
void PreampTubeStages::setDynamicDetectorCurve(float thresLinear, float kneeDb, float ratio)
{
    detectorRatio = ratio;
    detectorThresLinear = thresLinear;
    detectorThresDb = gainToDb(thresLinear);
    detectorKnee = kneeDb;
    detectorKneeHigh = detectorThresDb + kneeDb * 0.5f;
    detectorKneeLow = detectorThresDb - kneeDb * 0.5f;
    updateDetectorLaw();
}

void PreampTubeStages::setDynamicDetectorRatio(float r)
{
    detectorRatio = r;
    updateDetectorLaw();
}

// The detector reads this law and not the separate fields, so whatever changes one of those fields
// has to end here.
void PreampTubeStages::updateDetectorLaw()
{
    detectorLaw = {detectorThresDb, detectorRatio, detectorKnee, detectorKneeLow, detectorKneeHigh};
}

// Fixes the knee at 5 dB, replacing one given earlier through setDynamicDetectorCurve. The ratio
// stays.
void PreampTubeStages::setDynamicDetectorThres(float thresLinear)
{
    setDynamicDetectorCurve(thresLinear, 5.0f, detectorRatio);
}

// Uses the base rate, because the detector runs on the block before up-sampling, one step per host
// sample.
void PreampTubeStages::setDynamicDetectorAttackTime(float sec)
{
    detectorAttackTime = sec;
    detectorAttackCoef = onePoleCoefficient(sec, sampleRate);
}

void PreampTubeStages::setDynamicDetectorReleaseTime(float sec)
{
    detectorReleaseTime = sec;
    detectorReleaseCoef = onePoleCoefficient(sec, sampleRate);
}

// Moves the lower crossover of subBandOutput, which works after the decimation and so at the base
// rate. Frequencies under 30 Hz count as 30. onSampleRateChanged sets this crossover back to 30
// Hz, so the value has to be given again after it.
void PreampTubeStages::setAlgo9_freq(float hz)
{
    LibCommon::sampleRate = sampleRate;
    subOutSplitLow.setLP(0.0f, std::max(hz, 30.0f), 0.7f, sampleRate);
}

// Milliseconds to seconds, with a negative time taken as 0: 20 ms becomes 0.02.
void PreampTubeStages::setAlgo9_atk(float ms)
{
    setDynamicDetectorAttackTime(std::max(ms, 0.0f) / 1000.0f);
}

void PreampTubeStages::setAlgo9_rls(float ms)
{
    setDynamicDetectorReleaseTime(std::max(ms, 0.0f) / 1000.0f);
}

// Lowers the sub band's clipping limit by x and keeps the knee at nine tenths of it. With x = 0.2,
// m is 0.8 and the knee 0.72; a negative x counts as 0 and gives the limit of 1.
void PreampTubeStages::setAlgo9_subclip(float x)
{
    const float m = 1.0f - std::max(x, 0.0f);
    subClip.setCurveInfo(m, 0.9f * m, -m, -0.9f * m, 1.0f);
}

// Touches the shapers alone. Filter histories, envelopes and the held FIR inputs go on;
// clearHistory forgets those as well.
void PreampTubeStages::reset()
{
    for (NonLinearRational& shaper : stage)
        shaper.reset();
}

void PreampTubeStages::clearHistory()
{
    using preamphistory::forget;
    reset();
    subClip.reset();
    for (FiltAliasing* f : {&aliasUp, &aliasDown})
        forget(*f);
    for (FiltAliasing& f : aliasStage)
        forget(f);
    // The debt is cancelled, not settled: settling would copy old samples from the held inputs
    // into the FIR histories just cleared. With composedStage and gatherStage at -1, the next
    // block starts plainly and refills the held inputs before they count.
    historyOwed = -1;
    downHistoryStale = false;
    composedStage = -1;
    gatherStage = -1;
    for (FiltOnePole* f : {&preDC, &postDC})
        forget(*f);
    for (FiltBiquad* f : {&tiltSplitHigh, &tiltSplitLow, &subInSplitLow, &subInSplitHigh, &subOutSplitLow,
                          &subOutSplitHigh})
        forget(*f);
    for (size_t s = 0; s < kMaxStages; ++s) {
        forget(stagePostHPF[s]);
        forget(stagePostLPF[s]);
        for (FiltBiquad& f : eq[s])
            forget(f);
        forget(stageLP22k[s]);
        forget(noiseSplitLow[s]);
        forget(noiseSplitHigh[s]);
        noiseExpdEnv[s] = 0.0f;
    }
    detectorEnv = 0.0f;
}

// Redesigns everything that depends on the rate or the factor from the stored settings. It may
// allocate when a factor is new or a buffer too short; setSampleRate goes through the prepared
// factors beforehand to avoid that later.
void PreampTubeStages::onSampleRateChanged()
{
    const float k = static_cast<float>(upSampleFactor);
    const float overRate = oversampledRate();

    LibCommon::sampleRate = sampleRate;
    // Both settle calls need the held inputs, the FIRs and the composed length of the filters used
    // so far, so they come before loadFactor replaces them. At this point upSampleFactor may
    // already be the new one.
    settleStageHistory();
    settleDownHistory();
    composedStage = -1;
    gatherStage = -1;
    // Ahead of reserveBlock, which takes the composed filter's length from the slot that
    // loadFactor selects.
    loadFactor();
    reserveBlock(reservedBlock);

    LibCommon::sampleRate = sampleRate;
    preDC.setSampleRate(sampleRate);
    postDC.setSampleRate(sampleRate);
    for (int s = 0; s < kMaxStages; ++s) {
        stagePostHPF[static_cast<size_t>(s)].setSampleRate(sampleRate);
        stagePostLPF[static_cast<size_t>(s)].setSampleRate(sampleRate);
    }
    preDC.setHPF(preDCFreq, sampleRate);
    postDC.setHPF(postDCFreq, sampleRate);

    // The shapers step at the oversampled rate, so their times (1 ms, 5 ms, 50 ms and 100 ms) are
    // converted with overRate. Using the base rate would make them shorter by the factor.
    for (NonLinearRational& shaper : stage) {
        shaper.setDynamicBiasAttack(onePoleCoefficient(0.001f, overRate));
        shaper.setOverDriveDetectorAttack(onePoleCoefficient(0.001f, overRate));
        shaper.setOverDriveDetectorRelease(onePoleCoefficient(0.05f, overRate));
        shaper.setDynamicClippingAttack(onePoleCoefficient(0.005f, overRate));
        shaper.setDynamicClippingRelease(onePoleCoefficient(0.1f, overRate));
    }

    LibCommon::sampleRate = sampleRate;
    // The bands of applyTilt, split at 250 and 2000 Hz, scaled because the tilt works inside the
    // oversampled chain.
    tiltSplitHigh.setLP(0.0f, 2000.0f / k, 0.7f, sampleRate);
    tiltSplitLow.setLP(0.0f, 250.0f / k, 0.7f, sampleRate);

    for (int s = 0; s < kMaxStages; ++s) {
        const auto i = static_cast<size_t>(s);
        stagePostHPF[i].setHPF(stagePostHPFFreq[i] / k, sampleRate);
        stagePostLPF[i].setLPF(stagePostLPFFreq[i] / k, sampleRate);
        for (int b = 0; b < kBands; ++b)
            designStageEQ(s, b);
        stageLP22k[i].setLP(0.0f, 22000.0f / k, 0.7f, sampleRate);
        setNoiseExpd_onSampleRateChanged(s);
    }

    // Not divided by k: the sub band is split before the up-sampling and again after the
    // decimation.
    subInSplitLow.setLP(0.0f, 30.0f, 0.7f, sampleRate);
    subInSplitHigh.setLP(0.0f, 8000.0f, 0.7f, sampleRate);
    subOutSplitLow.setLP(0.0f, 30.0f, 0.7f, sampleRate);
    subOutSplitHigh.setLP(0.0f, 8000.0f, 0.7f, sampleRate);

    // The curve itself does not depend on the rate; the two times below do, and they are converted
    // anew from the stored seconds.
    setDynamicDetectorCurve(detectorThresLinear, detectorKnee, detectorRatio);
    setDynamicDetectorAttackTime(detectorAttackTime);
    setDynamicDetectorReleaseTime(detectorReleaseTime);
}

// Loads the FIRs for the current factor, picks the matching slot of composed filters and starts
// the held inputs afresh. The FIRs come first, because buildFactorFilters takes its taps from
// them.
void PreampTubeStages::loadFactor()
{
    aliasUp.setUpSampleFactor(upSampleFactor, sampleRate);
    aliasDown.setUpSampleFactor(upSampleFactor, sampleRate);
    for (FiltAliasing& fir : aliasStage)
        fir.setUpSampleFactor(upSampleFactor, sampleRate);
    // From this rate on the stage FIRs may run as FFT convolutions; buildFactorFilters prepares
    // them only then.
    stageFft = sampleRate >= kFftStageRate;
    const auto prepared = std::find(kPreparedFactors.begin(), kPreparedFactors.end(), upSampleFactor);
    // A factor not prepared for shares the last slot (and is made now).
    FactorFilters& f = factorFilters[static_cast<size_t>(
        prepared == kPreparedFactors.end() ? kPreparedFactors.size() - 1 : prepared - kPreparedFactors.begin())];
    // A slot already made for this factor is reused, which is what keeps a change between prepared
    // factors free of allocation.
    if (f.factor != upSampleFactor)
        buildFactorFilters(f);
    // Points into this object's own array, and stays valid until another factor is loaded.
    filters = &f;
    // The held inputs with room to slide over many short blocks (only ever
    // grown: more room only moves them back less often).
    // They start where the composed filter's first kept output reads from a
    // 16-byte boundary (vdsp::alignedLead), and stay there while blocks of
    // whole multiples of four samples slide them on.
    const int past = f.composedLength - 1;
    heldLead = 0;
    if (past > 0) {
        // Room for the past inputs, for a span of new ones to slide through, and for the largest
        // shift that the alignment can ask for.
        const int room = past + kHeldSpan * past + static_cast<int>(vdsp::kMostAlignedLead);
        if (composedInput.size < room)
            composedInput.resizeTo(room);
        heldLead = static_cast<int>(vdsp::alignedLead(composedInput.data + upSampleFactor - 1));
        // Silence stands in for the past. It is not composed from directly: with gatherStage at
        // -1, stageFir first refills these inputs from the FIR's history and the block.
        std::fill_n(composedInput.data + heldLead, past, 0.0f);
    }
    heldAt = 0;
    gatherStage = -1;
}

void PreampTubeStages::buildFactorFilters(FactorFilters& f)
{
    f.factor = upSampleFactor;
    if (stageFft) {
        // Takes the taps of the FIRs that loadFactor has just set up.
        for (size_t i = 0; i < kMaxStages; ++i)
            f.stageFft[i].setUp(aliasStage[i]);
        f.downFft.setUp(aliasDown);
    }
    // The anti-alias FIR convolved with itself, in double and rounded once.
    const int length = aliasDown.length;
    // A filter of L taps convolved with itself has 2L - 1: the taps 1, 2, 1 become 1, 4, 6, 4, 1.
    // A length of 0 means there is no composed filter, and composable then answers false.
    f.composedLength = length > 0 ? 2 * length - 1 : 0;
    if (f.composedLength == 0)
        return;
    std::vector<double> taps(static_cast<size_t>(f.composedLength), 0.0);
    for (int a = 0; a < length; ++a)
        for (int b = 0; b < length; ++b)
            taps[static_cast<size_t>(a + b)] += static_cast<double>(aliasDown.coefficients[a])
                                                * static_cast<double>(aliasDown.coefficients[b]);
    // Stored back to front for vdsp::desamp, which multiplies taps and samples in the same rising
    // order; the last tap has to meet the oldest sample. The FFT version below takes them in
    // forward order.
    float* reversed = f.composedReversed.resizeTo(f.composedLength);
    for (int t = 0; t < f.composedLength; ++t)
        reversed[t] = static_cast<float>(taps[static_cast<size_t>(f.composedLength - 1 - t)]);
    if (stageFft) {
        float* forward = f.composedTaps.resizeTo(f.composedLength);
        std::reverse_copy(reversed, reversed + f.composedLength, forward);
        f.composedFft.setUp(forward, f.composedLength, upSampleFactor);
    }
}

// ---------------------------------------------------------------- processing

float* PreampTubeStages::chainIn(float* out, int n, bool detect, bool subBand)
{
    // Expects the high-passed block in out and returns the oversampled one in work. out is free
    // again after this, which is what allows the last stage to write its decimated result there.
    const int k = upSampleFactor;
    const int m = n * k;
    float* w = work.resizeTo(m);
    const auto count = static_cast<unsigned>(n);

    // The detector and the sub-band split read the block at the base rate, before the up-sampling,
    // as their coefficients assume.
    if (detect)
        DynamicDetector_estimate(out, n);
    if (subBand)
        splitSubBandInput(out, n);

    // The fused up- and down-sampling FIRs give the plain steps' results
    // within rounding for a fraction of the multiplies. Where the rate forces
    // the FIRs to another factor than the chain's (22.05 and 32 kHz hosts have
    // factor-2 tables only), the plain steps run.
    const bool fused = aliasUp.factor == k && aliasDown.factor == k;
    if (fused) {
        aliasUp.upSampleProcess(out, w, count);
    } else {
        upDn.upSample(out, w, static_cast<unsigned>(k), count);
        aliasUp.vDSP_firProcess(w, w, static_cast<unsigned>(m));
    }
    // By default this block leaves nothing for the next one to build on. Only stageFir sets these
    // again, so a block processed by a chain without stage FIRs breaks the run.
    composeNext = -1;
    gatherNext = -1;
    return w;
}

void PreampTubeStages::chainOut(float* out, int n, bool decimated, bool subBand)
{
    // Brings the chain back to the base rate, unless the last stage has done so already.
    const int k = upSampleFactor;
    const int m = n * k;
    float* w = work.data;
    const auto count = static_cast<unsigned>(n);
    // When the composed filter has written out, work holds the last stage's unfiltered input and
    // must not be decimated again. composedStage then keeps its value, so the next block can go on
    // composing.
    if (!decimated) {
        // The decimator is about to read its own history, which composed blocks leave behind.
        // Without this it would continue from samples of an earlier block.
        settleDownHistory();
        if (stageFft && aliasUp.factor == k && aliasDown.factor == k && filters->downFft.ready(aliasDown)) {
            // The whole block filtered, every k-th output kept.
            filters->downFft.process(aliasDown, w, m);
            // Keeps the last sample of each group of k: with k = 4 and n = 2 these are w[3] and
            // w[7].
            for (int j = 0; j < n; ++j)
                out[j] = w[j * k + k - 1];
        } else if (aliasUp.factor == k && aliasDown.factor == k) {
            aliasDown.dnSampleProcess(w, out, count);
        } else {
            aliasDown.vDSP_firProcess(w, w, static_cast<unsigned>(m));
            upDn.dnSample(w, out, static_cast<unsigned>(k), count);
        }
        // The decimator's history now continues what it was fed: the last
        // stage's FIR output, which the next block may then compose, or
        // anything else, which it may not.
        composedStage = composeNext;
    }
    // Taken over for composed blocks as well. Those leave gatherNext at -1, so gathering starts
    // again from the FIR's history when a plain block follows.
    gatherStage = gatherNext;

    if (subBand)
        subBandOutput(out, n);
}

// The frame shared by the single-channel entry points. The body runs one stage in place on w and
// returns true when it has written the decimated block to out. Only the last stage's answer
// counts, and with no stages at all chainOut decimates as usual.
template <class StageBody>
void PreampTubeStages::runChain(float* in, float* out, int n, bool detect, bool subBand, StageBody&& body)
{
    preDC.HPF_Process(in, out, static_cast<unsigned>(n));
    float* w = chainIn(out, n, detect, subBand);
    const int m = n * upSampleFactor;
    bool decimated = false;
    for (int s = 0; s < tubeStagesNum; ++s)
        decimated = body(s, w, m);
    chainOut(out, n, decimated, subBand);
    postDC.HPF_Process(out, out, static_cast<unsigned>(n));
}

namespace {

// The filters after one stage, held in locals and run sample by sample in
// series, so that their recursions overlap instead of each filter running
// the whole block alone: low-pass, high-pass, the EQ bands that are on and
// the 22 kHz low-pass (when the entry point has it), then the noise
// expander (algorithms 7 to 9). Same arithmetic as the block forms.
struct StageSeries {
    bool lowPassOn = false, highPassOn = false;
    FiltOnePole::LowPassSampler lowPass{};
    FiltOnePole::HighPassSampler highPass{};
    // Holds the EQ bands that are on plus the 22 kHz low-pass, so kBands may not exceed four.
    std::array<FiltBiquad::Sampler, 5> biquads{};
    // Noise expander.
    FiltBiquad::Sampler splitHigh, splitLow;
    // When false, the splitters still step, so that their histories stay current, but the sample
    // passes unchanged and the envelope stands still.
    bool expand = false;
    float envelope = 0.0f, attackCoef = 1.0f, releaseCoef = 1.0f;
};

using Expander = GainComputer<GainLaw::DownwardExpander>;

// Filters a block in place; with Shaped the clipper runs in the same pass. The number of biquads
// and both switches are template arguments, so the inner loop carries no tests for them.
template <int Biquads, bool Noise, bool Shaped>
[[gnu::always_inline]] inline void runSeries(StageSeries& series, const StageShaper& shaper, const Expander& expander,
                                             float* x, int m)
{
    // Local copies: x is a float pointer that could alias the floats in series, which would force
    // the compiler to reload and store them at each sample.
    StageSeries s = series;
    const Expander ex = expander;
    const auto filter = [&s, &ex](float v) {
        if (s.lowPassOn)
            v = s.lowPass.step(v);
        if (s.highPassOn)
            v = s.highPass.step(v);
#pragma GCC unroll 8
        for (int b = 0; b < Biquads; ++b)
            v = s.biquads[static_cast<size_t>(b)].step(v);
        // The mid band is what lies between the two low-passes. Its level drives the envelope, and
        // the gain applies to it alone; low and high are added back unchanged.
        if constexpr (Noise) {
            float mid = s.splitHigh.step(v);
            const float low = s.splitLow.step(mid);
            const float high = v - mid;
            mid = mid - low;
            if (s.expand) {
                s.envelope = followEnvelope(s.envelope, std::fabs(mid), s.attackCoef, s.releaseCoef);
                v = low + mid * ex.gainFor(s.envelope) + high;
            }
        }
        return v;
    };
    if constexpr (!Shaped) {
        for (int i = 0; i < m; ++i)
            x[i] = filter(x[i]);
    } else {
        // The clipper is split in two: a front end that steps sample by sample and a shape that
        // works on a whole chunk. The front end runs one chunk ahead of the filters, so that the
        // two recursions overlap while working on separate samples.
        NonLinearRational::FrontEnd frontEnd = shaper.stage->frontEnd();
        const int chunk = shapeChunk(m);
        const int first = std::min(chunk, m);
        for (int i = 0; i < first; ++i)
            x[i] = frontEnd(x[i]);
        shaper.shape(x, first);
        // For m = 10 and chunks of 4: samples 0 to 3 are prepared above. The first turn filters 0
        // to 3 while the front end takes 4 to 7, the second filters 4 to 7 beside 8 and 9, and the
        // last filters 8 and 9 alone.
        for (int start = 0; start < m; start += chunk) {
            const int length = std::min(chunk, m - start);
            const int next = start + length;
            const int nextLength = std::max(0, std::min(chunk, m - next));
            int j = 0;
            for (; j < nextLength; ++j) {
                x[start + j] = filter(x[start + j]);
                x[next + j] = frontEnd(x[next + j]);
            }
            for (; j < length; ++j)
                x[start + j] = filter(x[start + j]);
            // The next chunk must be shaped before the following turn filters it, and after its
            // front end is complete.
            if (nextLength > 0)
                shaper.shape(x + next, nextLength);
        }
        // The front end was a copy as well, so its state goes back to the shaper for the next
        // block.
        shaper.stage->keep(frontEnd);
    }
    series = s;
}

// Turns the run-time count into a template argument. The default case is the full set of five.
template <bool Noise, bool Shaped>
[[gnu::always_inline]] inline void runSeriesOfCount(StageSeries& series, const StageShaper& shaper, int biquads,
                                                    const Expander& expander, float* x, int m)
{
    switch (biquads) {
    case 0: runSeries<0, Noise, Shaped>(series, shaper, expander, x, m); break;
    case 1: runSeries<1, Noise, Shaped>(series, shaper, expander, x, m); break;
    case 2: runSeries<2, Noise, Shaped>(series, shaper, expander, x, m); break;
    case 3: runSeries<3, Noise, Shaped>(series, shaper, expander, x, m); break;
    case 4: runSeries<4, Noise, Shaped>(series, shaper, expander, x, m); break;
    default: runSeries<5, Noise, Shaped>(series, shaper, expander, x, m); break;
    }
}

// The series keeps a dozen or more values live from sample to sample; the
// AVX-512 machines' 32 registers hold them all, the baseline's 16 do not.
// Each version has every step of every filter inlined into its loop,
// however long the loop grows.
template <bool Noise, bool Shaped>
[[gnu::flatten]] void runSeriesBaseline(StageSeries& series, const StageShaper& shaper, int biquads,
                                        const Expander& expander, float* x, int m)
{
    runSeriesOfCount<Noise, Shaped>(series, shaper, biquads, expander, x, m);
}

template <bool Noise, bool Shaped>
[[gnu::target("avx2"), gnu::flatten]] void runSeriesAvx2(StageSeries& series, const StageShaper& shaper, int biquads,
                                                         const Expander& expander, float* x, int m)
{
    runSeriesOfCount<Noise, Shaped>(series, shaper, biquads, expander, x, m);
}

template <bool Noise, bool Shaped>
[[gnu::target("avx512f"), gnu::flatten]] void runSeriesAvx512(StageSeries& series, const StageShaper& shaper,
                                                              int biquads, const Expander& expander, float* x, int m)
{
    runSeriesOfCount<Noise, Shaped>(series, shaper, biquads, expander, x, m);
}

using SeriesFn = void(StageSeries&, const StageShaper&, int, const Expander&, float*, int);

// One kernel in four forms, [noise expander][shaped]; registered once, under one name.
template <bool Noise, bool Shaped>
platform::Kernel<SeriesFn> seriesKernelOf()
{
    return {"PreampTubeStages.series", runSeriesBaseline<Noise, Shaped>, runSeriesAvx2<Noise, Shaped>,
            runSeriesAvx512<Noise, Shaped>};
}
const platform::Kernel<SeriesFn> seriesKernels[2][2] = {{seriesKernelOf<false, false>(), seriesKernelOf<false, true>()},
                                                       {seriesKernelOf<true, false>(), seriesKernelOf<true, true>()}};

// The form without template count: picks the kernel by the noise expander and by whether a shaper
// is given. A null stage means the samples are filtered without clipping.
template <bool Noise>
void runSeries(StageSeries& series, const StageShaper& shaper, int biquads,
               const Expander& expander, float* x, int m)
{
    seriesKernels[Noise][shaper.stage != nullptr](series, shaper, biquads, expander, x, m);
}

// runSeries<Biquads, false, true> of two chains, chunk for chunk.
template <int Biquads, SeriesForm Form = SeriesForm::Any>
[[gnu::always_inline]] inline void runSeriesPairOf(PairSeries& series, const StageShaper& shaperA,
                                                   const StageShaper& shaperB, float* xa, float* xb, int m)
{
    // The series in locals (only the biquads in use), so that it can live in
    // registers over the block.
    PairSeries s(Form == SeriesForm::Any ? series.lowPassOn : false,
                 Form == SeriesForm::Any ? series.highPassOn : Form == SeriesForm::HighPassDirect, {}, {}, {}, {});
    // Coefficients and histories of both channels; at the end only the histories and the biquads
    // are copied back.
    s.lpB0 = series.lpB0;
    s.lpA1 = series.lpA1;
    s.lpY1 = series.lpY1;
    s.hpCoeff = series.hpCoeff;
    s.hpX1 = series.hpX1;
    s.hpY1 = series.hpY1;
    std::array<PairBiquad, Biquads> bq;
    std::copy_n(series.biquads.begin(), Biquads, bq.begin());
    // The special forms are chosen only when no biquad takes the scalar path. Stating that here
    // lets the compiler drop the test inside each step.
    if constexpr (Form != SeriesForm::Any)
        for (PairBiquad& b : bq)
            b.scalarPath = false;
    // Two biquads of the same form run as a wave in one register: the first
    // on this sample in lanes 0 and 1, the second two samples behind in
    // lanes 2 and 3, each lane with its own filter's float operations, so
    // that one step does the work of two. Two samples behind, not one: the
    // second biquad's input then comes from a step two turns back, and the
    // register's own recursions set the pace. The first two samples step the
    // first biquad alone and the second catches up on the last two after the
    // block.
    bool wave = false;
    // One register can step both filters only if they use the same form of arithmetic.
    if constexpr (Biquads == 2)
        wave = bq[0].scalarPath == bq[1].scalarPath;
    PairBiquad both{};
    Pair held{}, older{}; // the first biquad's last two outputs
    // One sample's filters from v, the channels' input pair (lanes 2 and 3
    // may hold anything: every filter's coefficients are 0 there, and no
    // lane reaches another). The result's lanes 0 and 1 hold sample i's
    // outputs, or with the wave lanes 2 and 3 sample i - 2's (none yet for
    // the first two samples).
    const auto step = [&s, &bq, &both, &held, &older, wave](int i, Pair v) __attribute__((always_inline)) {
        if (s.lowPassOn) {
            s.lpY1 = s.lpB0 * v - s.lpA1 * s.lpY1;
            v = s.lpY1;
        }
        if (s.highPassOn) {
            s.hpY1 = s.hpCoeff * (s.hpY1 + v - s.hpX1);
            s.hpX1 = v;
            v = s.hpY1;
        }
        if constexpr (Biquads == 2) {
            if (wave) {
                // At i = 0 held becomes the first biquad's output 0; at i = 1 older is output 0
                // and held output 1, and the two filters are packed. From i = 2 on, the second
                // filter can take output 0 from older. Packing earlier would miss the first
                // filter's first two steps.
                if (i < 2) {
                    older = held;
                    held = bq[0].step(v);
                    if (i == 1)
                        both = twoInOne(bq[0], bq[1]);
                    return v;
                }
                const Pair y = both.step(Pair{v[0], v[1], older[0], older[1]});
                older = held;
                held = Pair{y[0], y[1], 0.0f, 0.0f};
                return y;
            }
        }
#pragma GCC unroll 8
        for (int k = 0; k < Biquads; ++k)
            v = bq[static_cast<size_t>(k)].step(v);
        return v;
    };
    const auto filter = [&step, wave, xa, xb](int i) __attribute__((always_inline)) {
        const Pair y = step(i, pairOf(xa[i], xb[i]));
        // The wave's result belongs to two samples earlier, so it is stored there; the first two
        // calls have none to store.
        if (Biquads == 2 && wave) {
            if (i >= 2) {
                xa[i - 2] = y[2];
                xb[i - 2] = y[3];
            }
            return;
        }
        xa[i] = y[0];
        xb[i] = y[1];
    };
    NonLinearRational::FrontEnd frontA = shaperA.stage->frontEnd();
    NonLinearRational::FrontEnd frontB = shaperB.stage->frontEnd();
    // Both channels' front ends step in one register; their state is split apart again after the
    // block.
    NonLinearRational::FrontEndPair front(frontA, frontB);
    const auto frontOf = [&front](float& a, float& b) {
        const Pair y = front(pairOf(a, b));
        a = y[0];
        b = y[1];
    };
    const int chunk = shapeChunk(m);
    const int first = std::min(chunk, m);
    for (int i = 0; i < first; ++i)
        frontOf(xa[i], xb[i]);
    shaperA.shape(xa, first);
    shaperB.shape(xb, first);
    // The same chunk order as in the single chain's loop. With the wave, a chunk's last two
    // samples still hold filter input when its turn ends and are filled by the next turn or by the
    // tail below.
    for (int start = 0; start < m; start += chunk) {
        const int length = std::min(chunk, m - start);
        const int next = start + length;
        const int nextLength = std::max(0, std::min(chunk, m - next));
        int j = 0;
        // The wave's first two samples step its first biquad alone.
        for (; j < nextLength && start + j < 2; ++j) {
            filter(start + j);
            frontOf(xa[next + j], xb[next + j]);
        }
        // Four samples at a time, the two channels' samples turned into
        // pairs and back in registers rather than one float at a time; the
        // same steps in the same order.
        for (; j + 4 <= nextLength; j += 4) {
            const int i = start + j;
            Pair in[4], filtered[4], fronted[4];
            lanepairs::interleaved(xa + i, xb + i, in);
            Pair ahead[4];
            lanepairs::interleaved(xa + next + j, xb + next + j, ahead);
            for (int q = 0; q < 4; ++q) {
                filtered[q] = step(i + q, in[q]);
                fronted[q] = front(ahead[q]);
            }
            if (Biquads == 2 && wave)
                lanepairs::deinterleaved<2>(filtered, xa + i - 2, xb + i - 2);
            else
                lanepairs::deinterleaved(filtered, xa + i, xb + i);
            lanepairs::deinterleaved(fronted, xa + next + j, xb + next + j);
        }
        for (; j < nextLength; ++j) {
            filter(start + j);
            frontOf(xa[next + j], xb[next + j]);
        }
        for (; j < length; ++j)
            filter(start + j);
        if (nextLength > 0) {
            shaperA.shape(xa + next, nextLength);
            shaperB.shape(xb + next, nextLength);
        }
    }
    // With m = 5 the loop's last store went to sample 2. The second biquad, unpacked, now takes
    // older for sample 3 and held for sample 4, in that order, as its recursion needs.
    if constexpr (Biquads == 2) {
        if (wave && m > 1) {
            apart(both, bq[0], bq[1]);
            const Pair y = bq[1].step(older);
            xa[m - 2] = y[0];
            xb[m - 2] = y[1];
        }
        // Also covers a block of one sample, for which the filters were never packed and held is
        // the first biquad's one output.
        if (wave && m > 0) {
            const Pair y = bq[1].step(held);
            xa[m - 1] = y[0];
            xb[m - 1] = y[1];
        }
    }
    // The pair state goes back to the two front ends first, and from them to the shapers.
    front.keep(frontA, frontB);
    shaperA.stage->keep(frontA);
    shaperB.stage->keep(frontB);
    series.lpY1 = s.lpY1;
    series.hpX1 = s.hpX1;
    series.hpY1 = s.hpY1;
    std::copy_n(bq.begin(), Biquads, series.biquads.begin());
}

// Sends two common shapes of the series to versions with the filter switches fixed at compile
// time; other combinations take the general form, which tests the switches while running.
[[gnu::always_inline]] inline void runSeriesPairOfCount(PairSeries& series, const StageShaper& shaperA,
                                                        const StageShaper& shaperB, int biquads, float* xa,
                                                        float* xb, int m)
{
    const bool direct = std::none_of(series.biquads.begin(), series.biquads.begin() + biquads,
                                     [](const PairBiquad& b) { return b.scalarPath; });
    if (direct && !series.lowPassOn) {
        if (series.highPassOn && biquads == 2) {
            runSeriesPairOf<2, SeriesForm::HighPassDirect>(series, shaperA, shaperB, xa, xb, m);
            return;
        }
        if (!series.highPassOn && biquads == 1) {
            runSeriesPairOf<1, SeriesForm::DirectOnly>(series, shaperA, shaperB, xa, xb, m);
            return;
        }
    }
    switch (biquads) {
    case 0: runSeriesPairOf<0>(series, shaperA, shaperB, xa, xb, m); break;
    case 1: runSeriesPairOf<1>(series, shaperA, shaperB, xa, xb, m); break;
    case 2: runSeriesPairOf<2>(series, shaperA, shaperB, xa, xb, m); break;
    case 3: runSeriesPairOf<3>(series, shaperA, shaperB, xa, xb, m); break;
    case 4: runSeriesPairOf<4>(series, shaperA, shaperB, xa, xb, m); break;
    default: runSeriesPairOf<5>(series, shaperA, shaperB, xa, xb, m); break;
    }
}

[[gnu::flatten]] void runSeriesPairBaseline(PairSeries& series, const StageShaper& shaperA,
                                            const StageShaper& shaperB, int biquads, float* xa, float* xb, int m)
{
    runSeriesPairOfCount(series, shaperA, shaperB, biquads, xa, xb, m);
}

[[gnu::target("avx2"), gnu::flatten]] void runSeriesPairAvx2(PairSeries& series, const StageShaper& shaperA,
                                                             const StageShaper& shaperB, int biquads, float* xa,
                                                             float* xb, int m)
{
    runSeriesPairOfCount(series, shaperA, shaperB, biquads, xa, xb, m);
}

[[gnu::target("avx512f"), gnu::flatten]] void runSeriesPairAvx512(PairSeries& series, const StageShaper& shaperA,
                                                                  const StageShaper& shaperB, int biquads,
                                                                  float* xa, float* xb, int m)
{
    runSeriesPairOfCount(series, shaperA, shaperB, biquads, xa, xb, m);
}

const platform::Kernel<void(PairSeries&, const StageShaper&, const StageShaper&, int, float*, float*, int)>
    seriesPairKernel{"PreampTubeStages.series", runSeriesPairBaseline, runSeriesPairAvx2, runSeriesPairAvx512};

} // namespace

// Runs one stage's filters over x in place, in the fixed order of StageSeries, with the clipper in
// front when shapedAlgorithm is 0 or more. State is copied out of the members, run on locals and
// copied back.
void PreampTubeStages::runStageFilters(int s, float* x, int m, bool lowPass22k, bool noiseExpander,
                                       int shapedAlgorithm)
{
    const auto i = static_cast<size_t>(s);
    StageShaper shaper;
    // Stages beyond the third use the third one's curve: stage 4 gives min(4, 2) = 2.
    if (shapedAlgorithm >= 0)
        shaper = {&stage[i], shapedAlgorithm, std::min(s, 2)};
    StageSeries series;
    series.lowPassOn = stagePostLPFOn[i];
    series.highPassOn = stagePostHPFOn[i];
    series.lowPass = stagePostLPF[i].lowPassSampler();
    series.highPass = stagePostHPF[i].highPassSampler();
    // The filters in use, in run order. The list is kept so that each state returns to the filter
    // it came from, since switched-off bands leave gaps in the numbering.
    std::array<FiltBiquad*, 5> biquads{};
    int count = 0;
    for (size_t b = 0; b < kBands; ++b)
        if (eqOn[i][b])
            biquads[static_cast<size_t>(count++)] = &eq[i][b];
    if (lowPass22k)
        biquads[static_cast<size_t>(count++)] = &stageLP22k[i];
    for (int b = 0; b < count; ++b)
        series.biquads[static_cast<size_t>(b)] = biquads[static_cast<size_t>(b)]->sampler();

    const Expander& expander = noiseExpdLaw[i];
    if (noiseExpander) {
        series.splitHigh = noiseSplitHigh[i].sampler();
        series.splitLow = noiseSplitLow[i].sampler();
        series.expand = noiseExpdOn[i];
        series.envelope = noiseExpdEnv[i];
        series.attackCoef = noiseExpdAttackCoef[i];
        series.releaseCoef = noiseExpdReleaseCoef[i];
        runSeries<true>(series, shaper, count, expander, x, m);
        noiseSplitHigh[i].keepState(series.splitHigh);
        noiseSplitLow[i].keepState(series.splitLow);
        noiseExpdEnv[i] = series.envelope;
    } else {
        runSeries<false>(series, shaper, count, expander, x, m);
    }

    // A filter that is off has not stepped, so its stored history stays as it was.
    if (series.lowPassOn)
        stagePostLPF[i].keepState(series.lowPass);
    if (series.highPassOn)
        stagePostHPF[i].keepState(series.highPass);
    for (int b = 0; b < count; ++b)
        biquads[static_cast<size_t>(b)]->keepState(series.biquads[static_cast<size_t>(b)]);
}

// The three chains with a FIR after each stage. They differ in the clipper: the plain one runs
// inside the filter series, the other two take the whole block before the filters run.
void PreampTubeStages::processStandard(Shaper shaper, float* in, float* out, int n)
{
    // The detector exists to follow overdrive, so it rests while the clippers are off.
    const bool detect = nonLinearOn && detectorOn;
    const bool tilt = shaper == Shaper::DynamicCoef;
    if (tilt) {
        // applyTilt uses these buffers without sizing them, so they get their length here, before
        // the chain starts.
        const int m = n * upSampleFactor;
        tiltDrive.resizeTo(m);
        tiltLow.resizeTo(m);
        tiltMid.resizeTo(m);
        tiltHigh.resizeTo(m);
    }
    runChain(in, out, n, detect, false, [&](int s, float* w, int m) {
        const auto i = static_cast<size_t>(s);
        if (tilt)
            stageEnvelope[i].resizeTo(m);
        if (nonLinearOn && shaper == Shaper::Plain) {
            runStageFilters(s, w, m, true, false, kKneeShaping);
        } else {
            if (nonLinearOn) {
                if (shaper == Shaper::DynamicCoef) {
                    stage[i].process_with_dynamic_coef(w, w, stageEnvelope[i].data, m);
                    // The tilt needs the envelopes of stages 0, 1 and 2 of this block, so it runs
                    // right after the third stage. A chain of fewer stages has no tilt.
                    if (s == 2)
                        applyTilt(w, m);
                } else {
                    stage[i].process_2nd_order(w, w, m);
                }
            }
            runStageFilters(s, w, m, true, false);
        }
        // True when the last stage's FIR has already decimated into out.
        return stageFir(s, w, m, out, n);
    });
}

// Whether stage s's FIR could merge with the decimator. It has to be the last stage, with nothing
// between the two filters, and both must use the same taps, because the composed filter is the
// decimator's FIR convolved with itself.
bool PreampTubeStages::composable(int s) const
{
    const FiltAliasing& f = aliasStage[static_cast<size_t>(s)];
    return s == tubeStagesNum - 1 && aliasUp.factor == upSampleFactor && aliasDown.factor == upSampleFactor
           && f.coefficients == aliasDown.coefficients && f.length == aliasDown.length && filters->composedLength > 0;
}

namespace {

// HPF_Process of two channels' one-pole high-passes, their recursions side by
// side (FilterSeries keeps HPF_Process's arithmetic, bit for bit).
void highPassPair(FiltOnePole& a, const float* inA, float* outA, FiltOnePole& b, const float* inB, float* outB, int n)
{
    FilterSeries seriesA, seriesB;
    seriesA.addHighPass(a);
    seriesB.addHighPass(b);
    FilterSeries::processPair(seriesA, inA, outA, seriesB, inB, outB, n);
}

} // namespace

// The pair's version of preDC and chainIn in one. Both chains must have the same factor and their
// fused FIRs loaded; processPair checks this first.
void PreampTubeStages::highPassUpPair(PreampTubeStages& a, float* inA, float* outA, PreampTubeStages& b, float* inB,
                                      float* outB, int n)
{
    FilterSeries seriesA, seriesB;
    seriesA.addHighPass(a.preDC);
    seriesB.addHighPass(b.preDC);
    const int k = a.upSampleFactor;
    // Sized for the whole block before the pieces start, since they write into it at offsets.
    float* wa = a.work.resizeTo(n * k);
    float* wb = b.work.resizeTo(n * k);
    // The chain of one piece's high-pass runs while the up-sampling FIR
    // works on its neighbour.
    onePieceAhead(
        n,
        [&](int from, int count) {
            FilterSeries::processPair(seriesA, inA + from, outA + from, seriesB, inB + from, outB + from, count);
        },
        [&](int at, int count) {
            // A piece's place is scaled by the factor: samples from 64 on go to 256 on at a factor
            // of 4.
            a.aliasUp.upSampleProcess(outA + at, wa + k * at, static_cast<unsigned>(count));
            b.aliasUp.upSampleProcess(outB + at, wb + k * at, static_cast<unsigned>(count));
        });
    // The detectors read the high-passed block and keep state of their own.
    for (PreampTubeStages* c : {&a, &b}) {
        if (c->detectorOn)
            c->DynamicDetector_estimate(c == &a ? outA : outB, n);
        // What chainIn does at its end for a single chain.
        c->composeNext = -1;
        c->gatherNext = -1;
    }
}

// Collects stage s of both chains into one series, or returns false if they differ in shape. It
// only reads the chains, so after a refusal the caller can still run them one by one.
bool PreampTubeStages::pairStage(PreampTubeStages& a, PreampTubeStages& b, int s, StagePair& pair)
{
    const auto i = static_cast<size_t>(s);
    // The filters of a stage in run order: the EQ bands that are on, then
    // the 22 kHz low-pass.
    const auto filtersOf = [i](PreampTubeStages& c, std::array<FiltBiquad*, 5>& biquads) {
        int count = 0;
        for (size_t band = 0; band < kBands; ++band)
            if (c.eqOn[i][band])
                biquads[static_cast<size_t>(count++)] = &c.eq[i][band];
        biquads[static_cast<size_t>(count++)] = &c.stageLP22k[i];
        return count;
    };
    // The number of filters has to match, not which bands they are: band 0 of one channel can run
    // beside band 2 of the other, since each lane has its own coefficients.
    const int count = filtersOf(a, pair.biquadsA);
    if (filtersOf(b, pair.biquadsB) != count || a.stagePostLPFOn[i] != b.stagePostLPFOn[i] ||
        a.stagePostHPFOn[i] != b.stagePostHPFOn[i])
        return false;
    pair.series = PairSeries(a.stagePostLPFOn[i], a.stagePostHPFOn[i], a.stagePostLPF[i].lowPassSampler(),
                             b.stagePostLPF[i].lowPassSampler(), a.stagePostHPF[i].highPassSampler(),
                             b.stagePostHPF[i].highPassSampler());
    for (size_t k = 0; k < static_cast<size_t>(count); ++k) {
        const FiltBiquad::Sampler p = pair.biquadsA[k]->sampler(), q = pair.biquadsB[k]->sampler();
        // A step takes one form of arithmetic for both lanes, so biquads of different forms cannot
        // share it.
        if (p.scalarPath != q.scalarPath)
            return false;
        pair.series.add(p, q);
    }
    return true;
}

// Writes the histories back to both chains: lane 0 belongs to a, lane 1 to b. The coefficients
// have not changed, and zeros fill their places.
void PreampTubeStages::keepStage(PreampTubeStages& a, PreampTubeStages& b, int s, const StagePair& pair)
{
    const auto i = static_cast<size_t>(s);
    const PairSeries& series = pair.series;
    if (series.lowPassOn) {
        a.stagePostLPF[i].keepState(FiltOnePole::LowPassSampler{0.0f, 0.0f, series.lpY1[0]});
        b.stagePostLPF[i].keepState(FiltOnePole::LowPassSampler{0.0f, 0.0f, series.lpY1[1]});
    }
    if (series.highPassOn) {
        a.stagePostHPF[i].keepState(FiltOnePole::HighPassSampler{0.0f, series.hpX1[0], series.hpY1[0]});
        b.stagePostHPF[i].keepState(FiltOnePole::HighPassSampler{0.0f, series.hpX1[1], series.hpY1[1]});
    }
    for (size_t k = 0; k < static_cast<size_t>(series.count); ++k) {
        pair.biquadsA[k]->keepState(series.stateOf(k, 0));
        pair.biquadsB[k]->keepState(series.stateOf(k, 1));
    }
}

// Runs one stage of both chains together. False means that no sample and no state has been
// touched.
bool PreampTubeStages::runStageFiltersPair(PreampTubeStages& a, PreampTubeStages& b, int s, float* xa, float* xb,
                                           int m)
{
    StagePair pair;
    if (!pairStage(a, b, s, pair))
        return false;
    const StageShaper shaperA{&a.stage[static_cast<size_t>(s)], kKneeShaping, std::min(s, 2)};
    const StageShaper shaperB{&b.stage[static_cast<size_t>(s)], kKneeShaping, std::min(s, 2)};
    seriesPairKernel(pair.series, shaperA, shaperB, pair.series.count, xa, xb, m);
    keepStage(a, b, s, pair);
    return true;
}

namespace {

[[gnu::flatten]] void runTwoStagesBaseline(TwoStages& stages, float* xa, float* xb, int m)
{
    runTwoStagesOf<BaselineTwoStagesPack>(stages, xa, xb, m);
}

// No AVX-512 version of its own: the AVX2 packing fills half a register of
// that set already, and nothing else in the pipeline steps alike.
const platform::Kernel<TwoStagesFn> twoStagesKernel{"PreampTubeStages.twoStages", runTwoStagesBaseline,
                                                    runTwoStagesAvx2, nullptr};

} // namespace

// Runs stage s, its FIR and the clipper and filters of stage s + 1 in one pass over both chains.
// On true, the caller owes only the FIR of stage s + 1. On false, the samples are untouched.
bool PreampTubeStages::runTwoStagesPair(PreampTubeStages& a, PreampTubeStages& b, int s, float* xa, float* xb, int m)
{
    const auto i = static_cast<size_t>(s);
    // Stage s's FIR must run in direct form (its FFT convolution goes by
    // whole blocks) and not be composed with the decimator.
    const auto direct = [i](const PreampTubeStages& c) {
        return !(c.stageFft && c.filters->stageFft[i].ready(c.aliasStage[i])) && !c.composable(static_cast<int>(i));
    };
    // Short blocks and the last stage, which has no successor, are left to the single-stage path.
    if (m < kTwoStagesShortest || s + 1 >= a.tubeStagesNum || !direct(a) || !direct(b))
        return false;
    StagePair first, second;
    if (!pairStage(a, b, s, first) || !pairStage(a, b, s + 1, second) || !twoStagesFit(first.series, second.series))
        return false;
    // What stageFir(s) does before its FIR.
    a.settleStageHistory();
    b.settleStageHistory();
    const auto shaperOf = [](PreampTubeStages& c, int t) {
        return StageShaper{&c.stage[static_cast<size_t>(t)], kKneeShaping, std::min(t, 2)};
    };
    TwoStages stages{&first.series, shaperOf(a, s),     shaperOf(b, s),     &second.series, shaperOf(a, s + 1),
                     shaperOf(b, s + 1), &a.aliasStage[i], &b.aliasStage[i]};
    twoStagesKernel(stages, xa, xb, m);
    keepStage(a, b, s, first);
    keepStage(a, b, s + 1, second);
    return true;
}

// Gives process's result for two channels, or returns false before touching anything when they
// cannot run alike; the caller then has to process each by itself. The detector switches may
// differ, and a stage whose filters do not match falls back to single runs.
bool PreampTubeStages::processPair(PreampTubeStages& a, float* inA, float* outA, PreampTubeStages& b, float* inB,
                                   float* outB, int n)
{
    // Process's chain with the knee shaping in the series, alike in both.
    if (&a == &b || !a.nonLinearOn || !b.nonLinearOn || a.upSampleFactor != b.upSampleFactor ||
        a.tubeStagesNum != b.tubeStagesNum || n <= 0)
        return false;
    // Where both run the fused up- and down-sampling FIRs, the input's DC
    // high-pass steps beside the up-sampling piece by piece.
    const int k = a.upSampleFactor;
    const auto fused = [k](const PreampTubeStages& c) { return c.aliasUp.factor == k && c.aliasDown.factor == k; };
    // Both chains have to qualify, since the pieces go through them together.
    const bool pieces = fused(a) && fused(b);
    float* wa;
    float* wb;
    if (pieces) {
        highPassUpPair(a, inA, outA, b, inB, outB, n);
        wa = a.work.data;
        wb = b.work.data;
    } else {
        highPassPair(a.preDC, inA, outA, b.preDC, inB, outB, n);
        wa = a.chainIn(outA, n, a.detectorOn, false);
        wb = b.chainIn(outB, n, b.detectorOn, false);
    }
    const int m = n * a.upSampleFactor;
    bool decimatedA = false, decimatedB = false;
    for (int s = 0; s < a.tubeStagesNum; ++s) {
        // With three stages, the first turn can take stages 0 and 1 together and run stage 1's FIR
        // below; the second turn then takes stage 2 alone.
        if (runTwoStagesPair(a, b, s, wa, wb, m)) {
            ++s; // stage s's FIR has run between the two
        } else if (!runStageFiltersPair(a, b, s, wa, wb, m)) {
            a.runStageFilters(s, wa, m, true, false, kKneeShaping);
            b.runStageFilters(s, wb, m, true, false, kKneeShaping);
        }
        decimatedA = a.stageFir(s, wa, m, outA, n);
        decimatedB = b.stageFir(s, wb, m, outB, n);
    }
    a.chainOut(outA, n, decimatedA, false);
    b.chainOut(outB, n, decimatedB, false);
    highPassPair(a.postDC, outA, outA, b.postDC, outB, outB, n);
    return true;
}

// Runs the FIR after stage s. For the last stage it either composes it with the decimator, writing
// out and returning true, or runs it plainly and collects the inputs that let a later block
// compose. Composing goes on only if the block before left its inputs for the same stage.
bool PreampTubeStages::stageFir(int s, float* w, int m, float* out, int n)
{
    FiltAliasing& fir = aliasStage[static_cast<size_t>(s)];
    // With 33 taps, keep is 32, the FIR's own history, and past is 64, the inputs that the
    // composed filter of 65 taps looks back on.
    const int keep = fir.length - 1;
    const int past = filters->composedLength - 1;
    const bool composing = composable(s) && composedStage == s;
    // Whatever FIR is owed its history gets it now, before the held inputs change hands. While the
    // same stage goes on composing, the debt simply stands.
    if (!composing || historyOwed != s)
        settleStageHistory();
    if (!composable(s)) {
        runStageFir(s, w, m);
        return false;
    }
    if (composing) {
        // The stage's FIR and the decimator's as one filter of their
        // convolved taps, evaluated only at the samples the decimator keeps,
        // over the held inputs and this block's after them.
        const bool slides = m <= heldRoom() - past;
        // With room for 320 samples, a past of 64 and blocks of 64, heldAt moves through 0, 64,
        // 128 and 192. At 256 the block would end at 384, so the past inputs move back to the
        // front first.
        if (slides && heldAt + past + m > heldRoom()) {
            std::memmove(composedInput.data + heldLead, held(), sizeof(float) * static_cast<size_t>(past));
            heldAt = 0;
        }
        // A block too long to slide is laid out in composedWork behind a copy of the past inputs.
        float* x = slides ? held() : composedWork.resizeTo(past + m);
        if (!slides)
            std::copy_n(held(), past, x);
        std::copy_n(w, m, x + past);
        const auto k = static_cast<vdsp::Length>(upSampleFactor);
        FactorFilters& f = *filters;
        // The direct form starts at x + k - 1, so that its window ends on the first sample kept:
        // with k = 4 and a past of 64 it covers x[3] to x[67], and x[67] is the block's sample 3.
        if (stageFft && f.composedFft.ready(f.composedTaps.data, f.composedLength, upSampleFactor) && f.composedFft.pays(n))
            f.composedFft.process(x, out, n);
        else
            vdsp::desamp(x + k - 1, k, f.composedReversed.data, out, static_cast<vdsp::Length>(n),
                         static_cast<vdsp::Length>(f.composedLength));
        if (slides) {
            // Moves the window on without copying: the last past inputs now lie where held()
            // points. In the other branch heldAt is cleared first, because held() depends on it.
            heldAt += m;
        } else {
            heldAt = 0;
            std::copy_n(x + m, past, held());
        }
        // Neither FIR has seen this block in its own history. These two marks let the settle
        // methods rebuild them from the held inputs if a plain run follows.
        historyOwed = s;
        downHistoryStale = true;
        return true;
    }
    // Plain this time; the stage's last inputs let the next block compose.
    // They replace those the decimator's history may still be owed.
    settleDownHistory();
    float* held = this->held();
    if (m >= keep) {
        // With keep = 32 and past = 64, a block of 40 takes the newest 24 from the FIR's history
        // and all 40 of its own; a block of 100 takes none from the history and its own last 64.
        const int fromHistory = std::max(0, past - m);
        std::copy_n(fir.history().data + keep - fromHistory, fromHistory, held);
        std::copy_n(w + m - (past - fromHistory), past - fromHistory, held + fromHistory);
        gathered = past;
        composeNext = s;
    } else {
        // A short block and the FIR's history do not reach back far enough:
        // the stage's inputs gather over the plain blocks that follow one
        // another, from that history on, until they do.
        if (gatherStage != s) {
            // With keep = 32, past = 64 and blocks of 10, gathered starts at 32 and goes 42, 52,
            // 62, 64. The fourth block fills it, and the fifth can compose.
            std::copy_n(fir.history().data, keep, held + past - keep);
            gathered = keep;
        }
        std::memmove(held, held + m, sizeof(float) * static_cast<size_t>(past - m));
        std::copy_n(w, m, held + past - m);
        gathered = std::min(past, gathered + m);
        if (gathered == past)
            composeNext = s;
    }
    gatherNext = s;
    // Comes last because it filters w in place and moves the FIR's history on, while the copies
    // above need the raw inputs and the history before this block.
    runStageFir(s, w, m);
    return false;
}

void PreampTubeStages::runStageFir(int s, float* w, int m)
{
    const auto i = static_cast<size_t>(s);
    FiltAliasing& fir = aliasStage[i];
    FiltAliasingFft& fft = filters->stageFft[i];
    if (stageFft && fft.ready(fir)) {
        fft.process(fir, w, m);
    } else {
        fir.vDSP_firProcess(w, w, static_cast<unsigned>(m));
    }
}

// Gives the FIR its newest keep inputs, the tail of the held ones: for 33 taps, held samples 32 to
// 63 of 64. Does nothing when no debt is open.
void PreampTubeStages::settleStageHistory()
{
    if (historyOwed < 0)
        return;
    FiltAliasing& fir = aliasStage[static_cast<size_t>(historyOwed)];
    const int keep = fir.length - 1;
    std::copy_n(held() + filters->composedLength - 1 - keep, keep, fir.history().data);
    historyOwed = -1;
}

void PreampTubeStages::settleDownHistory()
{
    if (!downHistoryStale)
        return;
    // The decimator's history is the stage FIR's output over its last
    // length - 1 samples, computed from the stage's last inputs.
    const int length = aliasDown.length;
    // For 33 taps this makes 32 outputs from exactly the 64 held inputs. The negative stride walks
    // the taps backwards, which makes it a convolution. The decimator's taps can stand for the
    // stage's because composable demands that they are the same.
    vdsp::conv(held(), 1, aliasDown.coefficients + length - 1, -1, aliasDown.history().data, 1,
               static_cast<vdsp::Length>(length - 1), static_cast<vdsp::Length>(length));
    downHistoryStale = false;
}

// Takes algorithms 3 to 8, the rows of the table. Stages beyond the third use the third column.
void PreampTubeStages::runStagedShaper(int algorithm, int s, float* x, int m)
{
    const int which = std::min(s, 2);
    (stage[static_cast<size_t>(s)].*kStagedFunctions[algorithm - 3][which])(x, x, m);
}

// The chain of algorithms 3 to 9, without stage FIRs. Where the clipper can be separated into
// front end and shape, it runs within the filter series; otherwise it takes the whole block first.
void PreampTubeStages::processStaged(int algorithm, bool noiseExpanders, bool subBand, float* in, float* out, int n)
{
    runChain(in, out, n, false, subBand, [&](int s, float* w, int m) {
        if (nonLinearOn && NonLinearRational::stagedIsSeparable(algorithm, s)) {
            runStageFilters(s, w, m, false, noiseExpanders, algorithm);
        } else {
            if (nonLinearOn)
                runStagedShaper(algorithm, s, w, m);
            runStageFilters(s, w, m, false, noiseExpanders);
        }
        // Nothing is decimated here, so chainOut does it each time, and composeNext stays at -1.
        return false;
    });
}

void PreampTubeStages::process(float* in, float* out, int n)
{
    processStandard(Shaper::Plain, in, out, n);
}

void PreampTubeStages::process_enhanced(float* in, float* out, int n)
{
    processStandard(Shaper::DynamicCoef, in, out, n);
}

void PreampTubeStages::process_enhanced2(float* in, float* out, int n)
{
    processStandard(Shaper::SecondOrder, in, out, n);
}

// The staged algorithms pass detect as false, so the detector's buffers keep what its last run
// left; only algorithm 9 refreshes them, through its sub band.
void PreampTubeStages::process_algo_type_3(float* in, float* out, int n)
{
    processStaged(3, false, false, in, out, n);
}

void PreampTubeStages::process_algo_type_4(float* in, float* out, int n)
{
    processStaged(4, false, false, in, out, n);
}

void PreampTubeStages::process_algo_type_5(float* in, float* out, int n)
{
    processStaged(5, false, false, in, out, n);
}

void PreampTubeStages::process_algo_type_6(float* in, float* out, int n)
{
    processStaged(6, false, false, in, out, n);
}

void PreampTubeStages::process_algo_type_7(float* in, float* out, int n)
{
    processStaged(7, true, false, in, out, n);
}

void PreampTubeStages::process_algo_type_8(float* in, float* out, int n)
{
    processStaged(8, true, false, in, out, n);
}

// Algorithm 8's clippers with the sub-band path around them.
void PreampTubeStages::process_algo_type_9(float* in, float* out, int n)
{
    processStaged(8, true, true, in, out, n);
}

// Shifts the balance between low and mid as the stages are driven harder. Envelopes of 10, 5 and 0
// give a drive of 15 / 30 = 0.5, which lowers the lows by 0.75 dB and raises the mids by 0.75 dB.
// The effect stops growing at a drive of 1.
void PreampTubeStages::applyTilt(float* x, int m)
{
    const float* e0 = stageEnvelope[0].data;
    const float* e1 = stageEnvelope[1].data;
    const float* e2 = stageEnvelope[2].data;
    float* drive = tiltDrive.data;
    for (int i = 0; i < m; ++i)
        drive[i] = (e0[i] + e1[i] + e2[i]) / 30.0f;
    float* low = tiltLow.data;
    float* mid = tiltMid.data;
    float* high = tiltHigh.data;
    splitThreeBands(tiltSplitHigh, tiltSplitLow, x, low, mid, high, m);
    for (int i = 0; i < m; ++i) {
        const float k = std::clamp(drive[i], 0.0f, 1.0f);
        // The high band's factor is 10^0: it passes unchanged; so do all
        // three while the stages are not overdriven.
        if (k == 0.0f)
            x[i] = low[i] + mid[i] + high[i];
        else
            x[i] = low[i] * dbToGain(-1.5f * k) + mid[i] * dbToGain(1.5f * k) + high[i];
    }
}

// Computes a gain reduction and a boost for each sample without changing x. The input is scaled by
// the product of the stages' gains, so the envelope follows the level the chain would reach if
// nothing clipped.
void PreampTubeStages::DynamicDetector_estimate(float* x, int n)
{
    float g = 1.0f;
    for (int s = 0; s < tubeStagesNum; ++s) {
        const auto i = static_cast<size_t>(s);
        g *= stagePreGain[i] * stagePreGainConst[i] * stagePostGain[i] * stagePostGainConst[i];
    }
    float* reduction = detectorGainReduction.resizeTo(n);
    float* boost = detectorBoost.resizeTo(n);
    const float sensitivity = dbToGain(detectorGainDb);
    const GainComputer<GainLaw::Compressor>& computer = detectorLaw;
    float e = detectorEnv;
    for (int i = 0; i < n; ++i) {
        e = followEnvelope(e, std::fabs(x[i] * g), detectorAttackCoef, detectorReleaseCoef);
        // The lower bound keeps the division below from running into zero.
        const float r = std::clamp(computer.gainFor(e), 0.00001f, 1.0f);
        reduction[i] = r;
        // At r = 1 there is no reduction, t is 0 and the boost is 1. At r = 0.5 with a sensitivity
        // of 1, t is 1 and the boost is 1 plus half the range; as t grows, it approaches 1 plus
        // the full range.
        const float t = (1.0f / r - 1.0f) * sensitivity;
        boost[i] = 1.0f + detectorBoostRange * t / (t + 1.0f);
    }
    detectorEnv = e;
}

void PreampTubeStages::dynamic_compensate_prcoess(float* in, float* out, int n)
{
    // A block longer than the last detector run has no boost for its tail:
    // those samples count a factor of 1 rather than reading past the buffer.
    const int valid = std::clamp(detectorBoost.size, 0, std::max(n, 0));
    const float* boost = detectorBoost.data;
    for (int i = 0; i < valid; ++i)
        out[i] = in[i] * boost[i];
    for (int i = valid; i < n; ++i)
        out[i] = in[i];
}

// The block form of the expander in StageSeries. It uses the same splitters and envelope, so
// running both on one stage would step that state twice.
void PreampTubeStages::noise_expd_process(int s, float* in, float* out, int n)
{
    const auto i = static_cast<size_t>(s);
    float* low = noiseLow[i].resizeTo(n);
    float* mid = noiseMid[i].resizeTo(n);
    float* high = noiseHigh[i].resizeTo(n);
    float* copy = noiseIn[i].resizeTo(n);
    if (n <= 0)
        return;
    std::memcpy(copy, in, sizeof(float) * static_cast<size_t>(n));
    splitThreeBands(noiseSplitHigh[i], noiseSplitLow[i], copy, low, mid, high, n);
    // Tested after the split, so that the splitters' histories stay current while the expander is
    // off. The input is then passed on itself, not the sum of its bands, which could differ by
    // rounding.
    if (!noiseExpdOn[i]) {
        if (out != in)
            std::memcpy(out, in, sizeof(float) * static_cast<size_t>(n));
        return;
    }
    const GainComputer<GainLaw::DownwardExpander>& computer = noiseExpdLaw[i];
    float e = noiseExpdEnv[i];
    for (int j = 0; j < n; ++j) {
        e = followEnvelope(e, std::fabs(mid[j]), noiseExpdAttackCoef[i], noiseExpdReleaseCoef[i]);
        out[j] = low[j] + mid[j] * computer.gainFor(e) + high[j];
    }
    noiseExpdEnv[i] = e;
}

// Sizes the buffers that subBandOutput goes on to use and fills the detector's boost for this
// block. Of the split itself only the low band is used, and only for the detector.
void PreampTubeStages::splitSubBandInput(float* x, int n)
{
    subLow.resizeTo(n);
    subMid.resizeTo(n);
    subHigh.resizeTo(n);
    float* copy = subIn.resizeTo(n);
    if (n > 0)
        std::memcpy(copy, x, sizeof(float) * static_cast<size_t>(n));
    splitThreeBands(subInSplitHigh, subInSplitLow, copy, subLow.data, subMid.data, subHigh.data, n);
    // The detector hears only the input below 30 Hz, whatever its switch says.
    DynamicDetector_estimate(subLow.data, n);
}

// Splits the finished output again, scales its low band by the boost measured on the input, clips
// it and adds the bands up. It relies on splitSubBandInput having run for the same n, since it
// sizes nothing itself.
void PreampTubeStages::subBandOutput(float* x, int n)
{
    if (n <= 0)
        return;
    std::memcpy(subIn.data, x, sizeof(float) * static_cast<size_t>(n));
    float* low = subLow.data;
    splitThreeBands(subOutSplitHigh, subOutSplitLow, subIn.data, low, subMid.data, subHigh.data, n);
    const float* boost = detectorBoost.data;
    for (int i = 0; i < n; ++i)
        low[i] *= boost[i];
    // Clipping after the boost limits the raised low band on its own, before the mid and high
    // bands are added.
    subClip.process(low, low, n);
    for (int i = 0; i < n; ++i)
        x[i] = subHigh.data[i] + subMid.data[i] + low[i];
}
