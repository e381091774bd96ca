#include "Amp/PowerampTubeStages.h"

#include "Common/DspMath.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kFilterQ = 0.7f;
constexpr float kFixedLowPassHz = 22000.0f;
constexpr float kPhaseHighPassHz = 100.0f;

void clearOnePole(FiltOnePole& f)
{
    f.x1 = 0.0f;
    f.y1 = 0.0f;
}

} // namespace

PowerampTubeStages::PowerampTubeStages()
{
    factor_ = 4;
    phaseLowPassHz_ = 10000.0f;
    sampleRate_ = 44100.0f;
    onSampleRateChanged();

    detectorOn_ = false;
    setPreDC(10.0f);
    setPostDC(10.0f);
    phaseCurve_.setCurveInfo(10.0f, 9.0f, -10.0f, -9.0f, 1.0f);
    phaseCurve_.setFixedBias(0.0f);
    phaseCurve_.setDynamicBiasGain(0.0f);
    phaseCurve_.setPreGain(1.0f);
    phaseMix_ = 0.0f;
    setPhaseInverterLP(10000.0f);
    setCurveTypeSE(0);
    setCurveTypePP(0);
    setFixedBias(0.0f);
    setDynamicBiasGain(0.0f);
    setBiasLimit(0.25f);
    phaseCurve_.setDynamicBiasAttack(0.0f);
    setDynamicBiasAttack(0.0f);
    resetAllPostFilters();
    InitDynamicDetector();
    onSampleRateChanged();
}

void PowerampTubeStages::setSampleRate(float fs)
{
    sampleRate_ = fs;
    onSampleRateChanged();
}

void PowerampTubeStages::setUpSampleFactor(int factor)
{
    factor_ = factor;
    onSampleRateChanged();
}

void PowerampTubeStages::onSampleRateChanged()
{
    upFilter_.setUpSampleFactor(factor_);
    downFilter_.setUpSampleFactor(factor_);
    for (FiltOnePole* f : {&preDc_, &postDc_, &postHighPass_, &postLowPass_})
        f->setSampleRate(sampleRate_);

    preDc_.setHPF(preDcHz_);
    postDc_.setHPF(postDcHz_);

    // A 1 ms bias follower at the oversampled rate; the inverter keeps its own.
    dynamicBiasAttack_ = onePoleCoefficient(0.001f, static_cast<float>(factor_) * sampleRate_);
    singleEnded_.setDynamicBiasAttack(dynamicBiasAttack_);
    pushPull_.setDynamicBiasAttack(dynamicBiasAttack_);

    setPostHPF(postHighPassHz_, postHighPassOn_);
    setPostLPF(postLowPassHz_, postLowPassOn_);
    for (int b = 0; b < kNumEqBands; ++b) {
        const PowerampFilter& f = eq_[static_cast<size_t>(b)];
        setPostEQ4(b, f.gainDb, f.freqHz, f.q, f.kind, eqOn_[static_cast<size_t>(b)]);
    }

    const float n = static_cast<float>(factor_);
    fixedLowPass_.setLP(0.0f, kFixedLowPassHz / n, kFilterQ);
    phaseLowPass_.setLP(0.0f, phaseLowPassHz_ / n, kFilterQ);
    phaseHighPass_.setHPF(kPhaseHighPassHz / n);

    designDetector();
}

void PowerampTubeStages::setCurveTypeSE(int curve)
{
    singleEnded_.setCurveType(curve);
}

void PowerampTubeStages::setCurveTypePP(int curve)
{
    pushPull_.setCurveType(curve);
}

void PowerampTubeStages::setPreGain(float gain)
{
    preGain_ = gain;
    singleEnded_.setPreGain(gain);
    pushPull_.setPreGain(gain);
    detectorPreGain_ = gain;
}

void PowerampTubeStages::setPreGainConst(float gain)
{
    preGainConst_ = gain;
    singleEnded_.setPreGainConst(gain);
    pushPull_.setPreGainConst(gain);
    detectorPreGainConst_ = gain;
}

void PowerampTubeStages::setPostGain(float gain)
{
    postGain_ = gain;
    singleEnded_.setPostGain(gain);
    pushPull_.setPostGain(gain);
}

void PowerampTubeStages::setPostGainConst(float gain)
{
    postGainConst_ = gain;
    singleEnded_.setPostGainConst(gain);
    pushPull_.setPostGainConst(gain);
}

void PowerampTubeStages::setFixedBias(float bias)
{
    fixedBias_ = bias;
    singleEnded_.setFixedBias(bias);
    pushPull_.setFixedBias(bias);
}

void PowerampTubeStages::setDynamicBiasGain(float gain)
{
    dynamicBiasGain_ = gain;
    singleEnded_.setDynamicBiasGain(gain);
    pushPull_.setDynamicBiasGain(gain);
}

void PowerampTubeStages::setBiasLimit(float limit)
{
    biasLimit_ = limit;
    pushPull_.setBiasLimit(limit);
}

void PowerampTubeStages::setDynamicBiasAttack(float coefficient)
{
    dynamicBiasAttack_ = coefficient;
    phaseCurve_.setDynamicBiasAttack(coefficient);
    singleEnded_.setDynamicBiasAttack(coefficient);
    pushPull_.setDynamicBiasAttack(coefficient);
}

void PowerampTubeStages::setPreDC(float freqHz)
{
    preDcHz_ = freqHz;
    preDc_.setHPF(freqHz);
}

void PowerampTubeStages::setPostDC(float freqHz)
{
    postDcHz_ = freqHz;
    postDc_.setHPF(freqHz);
}

void PowerampTubeStages::setPostHPF(float freqHz, bool on)
{
    postHighPassHz_ = freqHz;
    postHighPass_.setHPF(freqHz / static_cast<float>(factor_));
    postHighPassOn_ = on;
}

void PowerampTubeStages::setPostLPF(float freqHz, bool on)
{
    postLowPassHz_ = freqHz;
    postLowPass_.setLPF(freqHz / static_cast<float>(factor_));
    postLowPassOn_ = on;
}

void PowerampTubeStages::setPostEQ4(int band, float gainDb, float freqHz, float q, int kind, bool on)
{
    if (band < 0 || band >= kNumEqBands)
        return;
    const auto b = static_cast<size_t>(band);
    eq_[b] = {gainDb, freqHz, q, kind};
    designFilterSlot(eqFilters_[b], kind, gainDb, freqHz / static_cast<float>(factor_), q);
    eqOn_[b] = on;
}

void PowerampTubeStages::resetAllPostFilters()
{
    setPostHPF(10.0f, false);
    setPostLPF(10000.0f, false);
    for (int b = 0; b < kNumEqBands; ++b)
        setPostEQ4(b, 0.0f, 100.0f, kFilterQ, kPowerampPeaking, false);
}

void PowerampTubeStages::setPhaseInverterPara(float upperLimit, float upperKnee, float lowerLimit, float lowerKnee)
{
    phaseCurve_.setCurveInfo(upperLimit, upperKnee, lowerLimit, lowerKnee, 1.0f);
}

void PowerampTubeStages::setPhaseInverterGain(float gain)
{
    phaseCurve_.setPreGain(gain);
}

void PowerampTubeStages::setPhaseInverterMix(float mix)
{
    phaseMix_ = std::clamp(mix, 0.0f, 1.0f);
}

void PowerampTubeStages::setPhaseInverterLP(float freqHz)
{
    phaseLowPassHz_ = std::clamp(freqHz, 100.0f, 20000.0f);
    phaseLowPass_.setLP(0.0f, phaseLowPassHz_ / static_cast<float>(factor_), kFilterQ);
}

void PowerampTubeStages::setDynamicDetectorThres(float threshold)
{
    detectorThreshold_ = threshold;
    detectorKneeDb_ = 5.0f;
    designDetector();
}

void PowerampTubeStages::setDynamicDetectorCurve(float threshold, float kneeDb, float ratio)
{
    detectorThreshold_ = threshold;
    detectorKneeDb_ = kneeDb;
    detectorRatio_ = ratio;
    designDetector();
}

void PowerampTubeStages::setDynamicDetectorAttackTime(float seconds)
{
    detectorAttackSeconds_ = seconds;
    detectorAttack_ = onePoleCoefficient(seconds, sampleRate_);
}

void PowerampTubeStages::setDynamicDetectorReleaseTime(float seconds)
{
    detectorReleaseSeconds_ = seconds;
    detectorRelease_ = onePoleCoefficient(seconds, sampleRate_);
}

void PowerampTubeStages::InitDynamicDetector()
{
    detectorPreGain_ = 1.0f;
    detectorPreGainConst_ = 1.0f;
    detectorEnvelope_ = 0.0f;
    detectorAttackSeconds_ = 0.0f;
    detectorReleaseSeconds_ = 0.2f;
    detectorRatio_ = 2.0f;
    detectorThreshold_ = 0.05f;
    detectorKneeDb_ = 5.0f;
    detectorGainDb_ = 0.0f;
    designDetector();
}

void PowerampTubeStages::designDetector()
{
    detectorThresholdDb_ = gainToDb(detectorThreshold_);
    detectorUpperDb_ = detectorThresholdDb_ + detectorKneeDb_ * 0.5f;
    detectorLowerDb_ = detectorThresholdDb_ - detectorKneeDb_ * 0.5f;
    detectorAttack_ = onePoleCoefficient(detectorAttackSeconds_, sampleRate_);
    detectorRelease_ = onePoleCoefficient(detectorReleaseSeconds_, sampleRate_);
}

void PowerampTubeStages::process(float* in, float* out, int n)
{
    if (n <= 0)
        return;
    const auto count = static_cast<unsigned>(n);
    const auto factor = static_cast<unsigned>(factor_);
    const int total = factor_ * n;
    const auto totalCount = static_cast<unsigned>(total);
    float* work = work_.resizeTo(total);
    float* phase = phaseBuffer_.resizeTo(total);

    preDc_.HPF_Process(in, out, count);
    if (detectorOn_)
        DynamicDetector_estimate(out, n);

    // The fused forms filter only what the hold and the decimation need; at
    // rates whose tables are all factor 2 the filters run at another factor
    // than the stage, and the chain takes the plain path.
    const bool fused = upFilter_.factor == factor_ && downFilter_.factor == factor_;
    if (fused) {
        upFilter_.upSampleProcess(out, work, count);
    } else {
        upDown_.upSample(out, work, factor, count);
        upFilter_.vDSP_firProcess(work, work, totalCount);
    }

    phaseHighPass_.HPF_Process(work, phase, totalCount);
    phaseLowPass_.vDSP_process(phase, phase, totalCount);
    phaseCurve_.process(phase, phase, total);
    for (int i = 0; i < total; ++i)
        work[i] += phaseMix_ * phase[i];

    if (stageType_ == 0)
        pushPull_.process(work, work, total);
    else if (stageType_ == 1)
        singleEnded_.process(work, work, total);

    if (postLowPassOn_)
        postLowPass_.LPF_Process(work, work, totalCount);
    if (postHighPassOn_)
        postHighPass_.HPF_Process(work, work, totalCount);
    for (size_t b = 0; b < eqFilters_.size(); ++b)
        if (eqOn_[b])
            eqFilters_[b].vDSP_process(work, work, totalCount);
    fixedLowPass_.vDSP_process(work, work, totalCount);

    if (fused) {
        downFilter_.dnSampleProcess(work, out, count);
    } else {
        downFilter_.vDSP_firProcess(work, work, totalCount);
        upDown_.dnSample(work, out, factor, count);
    }
    postDc_.HPF_Process(out, out, count);
}

void PowerampTubeStages::DynamicDetector_estimate(float* x, int n)
{
    if (n <= 0)
        return;
    float* gain = detectorGain_.resizeTo(n);
    float* compensation = compensation_.resizeTo(n);
    const float inputGain = detectorPreGain_ * detectorPreGainConst_;
    const float slope = -(1.0f - 1.0f / detectorRatio_);
    for (int i = 0; i < n; ++i) {
        const float s = std::fabs(x[i] * inputGain);
        detectorEnvelope_ -= detectorEnvelope_ * detectorRelease_;
        if (detectorEnvelope_ < s)
            detectorEnvelope_ += (s - detectorEnvelope_) * detectorAttack_;
        const float level = detectorEnvelope_ < 1e-5f ? -100.0f : gainToDb(detectorEnvelope_);
        float gainDb = 0.0f;
        if (detectorKneeDb_ > 0.0f && level > detectorLowerDb_ && level < detectorUpperDb_) {
            const float over = level - detectorLowerDb_;
            gainDb = over * over / (2.0f * detectorKneeDb_) * slope;
        } else if (level >= detectorUpperDb_) {
            gainDb = (level - detectorThresholdDb_) * slope;
        }
        gain[i] = std::clamp(dbToGain(gainDb), 1e-5f, 1.0f);
    }
    const float t = dbToGain(detectorGainDb_ - 10.0f);
    for (int i = 0; i < n; ++i) {
        const float u = (1.0f / gain[i] - 1.0f) * t;
        compensation[i] = 1.0f + boostRange_ * u / (u + 1.0f);
    }
}

void PowerampTubeStages::dynamic_compensate_prcoess(float* in, float* out, int n)
{
    // Samples beyond the last estimated block (the detector was off) pass.
    const int estimated = std::min(n, compensation_.size);
    for (int i = 0; i < estimated; ++i)
        out[i] = in[i] * compensation_.data[i];
    for (int i = std::max(estimated, 0); i < n; ++i)
        out[i] = in[i];
}

void PowerampTubeStages::reset()
{
    phaseCurve_.reset();
    singleEnded_.reset();
    pushPull_.reset();
}

void PowerampTubeStages::clearHistory()
{
    reset();
    for (FiltOnePole* f : {&preDc_, &postDc_, &postHighPass_, &postLowPass_, &phaseHighPass_})
        clearOnePole(*f);
    for (FiltBiquad& f : eqFilters_)
        clearFilterState(f);
    clearFilterState(fixedLowPass_);
    clearFilterState(phaseLowPass_);
    for (FiltAliasing* f : {&upFilter_, &downFilter_})
        std::fill(f->history.data, f->history.data + f->history.size, 0.0f);
    detectorEnvelope_ = 0.0f;
}
